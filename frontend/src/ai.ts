import { invoke } from "./bridge";
import { Store } from "./store";
import type { AiMode, AiSettings, Provider } from "./types";

export interface AiSummary {
  mode: AiMode;
  provider: Provider;
  // The own API address, which an own-key failure names.
  base_url: string | null;
}

export const aiSummaryStore = new Store<AiSummary>({ mode: "cloud", provider: "openai", base_url: null });

export function summaryOf(ai: Pick<AiSettings, "mode" | "provider" | "base_url">): AiSummary {
  return { mode: ai.mode, provider: ai.provider, base_url: typeof ai.base_url === "string" ? ai.base_url : null };
}

const PROVIDER_NAMES: Record<Provider, string> = { openai: "OpenAI", gemini: "Gemini", anthropic: "Claude" };

export function providerName(provider: string): string {
  return Object.prototype.hasOwnProperty.call(PROVIDER_NAMES, provider)
    ? PROVIDER_NAMES[provider as Provider]
    : provider;
}

// A failure leaves the summary as it was.
export async function loadAiSummary(): Promise<void> {
  try {
    const ai = await invoke("get_ai_settings");
    aiSummaryStore.set(summaryOf(ai));
  } catch {
    // keep the summary
  }
}

// Where an own-key request went: the own API address when one is set (only
// the OpenAI form has one), else the provider.
export function ownKeyAddress(ai: AiSummary): string | null {
  const address = ai.provider === "openai" ? (ai.base_url ?? "").trim() : "";
  return address === "" ? null : address;
}
