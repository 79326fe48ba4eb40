import { aiSummaryStore, ownKeyAddress, providerName } from "./ai";
import { uiText } from "./i18n";

// The text for an error code; codes without a text of their own share the
// generic one. With an own key a failed connection went to the user's own
// provider, not to the Sorvane server, so the text names where it went.
export function errorText(code: string): string {
  if (code === "network") {
    const ai = aiSummaryStore.get();
    if (ai.mode === "personal") {
      const address = ownKeyAddress(ai);
      return address !== null
        ? uiText("error.networkAddress", { address })
        : uiText("error.networkProvider", { provider: providerName(ai.provider) });
    }
  }
  const key = "error." + code;
  const text = uiText(key);
  return text === key ? uiText("error.generic") : text;
}
