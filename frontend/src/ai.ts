import { invoke } from "./bridge";
import { Store } from "./store";
import type { AiMode, Provider } from "./types";

export interface AiSummary {
  mode: AiMode;
  provider: Provider;
}

export const aiSummaryStore = new Store<AiSummary>({ mode: "cloud", provider: "openai" });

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
    aiSummaryStore.set({ mode: ai.mode, provider: ai.provider });
  } catch {
    // keep the summary
  }
}
