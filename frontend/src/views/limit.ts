// The translate view's input cap, counted as text fields count (UTF-16 code
// units).
export const INPUT_MAX = 5000;

let graphemes: Intl.Segmenter | null | undefined;

function segmenter(): Intl.Segmenter | null {
  if (graphemes === undefined) {
    graphemes = typeof Intl.Segmenter === "function" ? new Intl.Segmenter(undefined, { granularity: "grapheme" }) : null;
  }
  return graphemes;
}

// The longest start of `text` within `max` code units that ends on a whole
// character: a cut inside a surrogate pair would leave a lone half that the
// native JSON reader refuses, and one inside an emoji sequence or before a
// combining mark would change what the text shows.
export function cutText(text: string, max = INPUT_MAX): string {
  if (text.length <= max) return text;
  const seg = segmenter();
  if (seg) {
    let end = 0;
    for (const { index, segment } of seg.segment(text)) {
      if (index + segment.length > max) break;
      end = index + segment.length;
    }
    return text.slice(0, end);
  }
  const high = text.charCodeAt(max - 1);
  return text.slice(0, high >= 0xd800 && high <= 0xdbff ? max - 1 : max);
}
