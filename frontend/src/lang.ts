import { uiLocale } from "./i18n";

const displayNames = new Map<string, Intl.DisplayNames>();

function namesFor(locale: string): Intl.DisplayNames {
  let names = displayNames.get(locale);
  if (!names) {
    names = new Intl.DisplayNames([locale], { type: "language" });
    displayNames.set(locale, names);
  }
  return names;
}

// The name of a language code in the interface locale, its first letter
// upper-cased by that locale's rules; a code the service refuses stays as is.
export function languageName(code: string): string {
  return languageNameIn(code, uiLocale());
}

// The same, named in another locale (the onboarding names each language in
// itself).
export function languageNameIn(code: string, locale: string): string {
  let name: string;
  try {
    name = namesFor(locale).of(code) || code;
  } catch {
    return code;
  }
  const first = String.fromCodePoint(name.codePointAt(0) ?? 0);
  return name === "" ? name : first.toLocaleUpperCase(locale) + name.slice(first.length);
}

export function sortLanguages(codes: readonly string[]): string[] {
  const collator = new Intl.Collator(uiLocale());
  const named = codes.map((code) => ({ code, name: languageName(code) }));
  named.sort((a, b) => collator.compare(a.name, b.name));
  return named.map((n) => n.code);
}
