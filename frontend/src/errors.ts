import { uiText } from "./i18n";

// The text for an error code; codes without a text of their own share the
// generic one.
export function errorText(code: string): string {
  const key = "error." + code;
  const text = uiText(key);
  return text === key ? uiText("error.generic") : text;
}
