// The colour theme: "light" and "dark" as chosen, "system" following the
// system's colour-scheme preference while it is the chosen mode.

let mode = "system";
let query: MediaQueryList | null | undefined;

function lightQuery(): MediaQueryList | null {
  if (query === undefined) {
    query = typeof matchMedia === "function" ? matchMedia("(prefers-color-scheme: light)") : null;
    query?.addEventListener("change", () => {
      if (mode === "system") write();
    });
  }
  return query;
}

export function effectiveTheme(m: string): "light" | "dark" {
  if (m === "light" || m === "dark") return m;
  return lightQuery()?.matches ? "light" : "dark";
}

function write(): void {
  document.documentElement.setAttribute("data-theme", effectiveTheme(mode));
}

export function applyTheme(next: string): void {
  mode = next;
  lightQuery();
  write();
}

// Tests start each case from a fresh media query.
export function resetThemeForTests(): void {
  mode = "system";
  query = undefined;
}
