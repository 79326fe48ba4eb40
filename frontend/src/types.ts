// Records that cross the bridge. Keys keep the native side's snake_case.

export interface Prefs {
  source_lang: string;
  target_lang: string;
  font_size: number;
  theme: string;
  double_copy: boolean;
  ocr_copy: boolean;
  speech_rate: number;
  save_history: boolean;
  recent_targets: string[];
  bubble: boolean;
  bubble_delay: number;
  bubble_style: string;
  bubble_excluded: string[];
}

export type Task = "translate" | "explain" | "define" | "rewrite";
export const TASKS: readonly Task[] = ["translate", "explain", "define", "rewrite"];

export type RunEvent =
  | { kind: "started"; detected: string | null; target: string }
  | { kind: "delta"; text: string }
  | { kind: "done"; cached: boolean; model?: string }
  | { kind: "error"; code: string; message?: string };

export type AiMode = "cloud" | "personal";
export type Provider = "openai" | "gemini" | "anthropic";

export interface AiSettings {
  mode: AiMode;
  provider: Provider;
  model: string;
  base_url: string | null;
}

export interface AiSettingsView extends AiSettings {
  saved_keys: Provider[];
  default_models: Record<string, string>;
}

export interface UsageInfo {
  used_today: number;
  daily_limit: number;
}

export interface PopupPayload {
  origin: "selection" | "clipboard" | "screen";
  text: string | null;
  error: string | null;
}

export interface UpdateStatus {
  version: string;
}

export interface RunningApp {
  bundle_id: string;
  name: string;
}

export interface HistoryRow {
  id: number;
  created_at: number;
  task: string;
  source: string | null;
  target: string;
  input: string;
  output: string;
  model: string;
}

// Whether finished results reach the history file, and why not.
export interface HistoryStatus {
  kept: boolean;
  reason: "not_opened" | "not_written" | null;
  detail: string | null;
}

export interface SettingsStatus {
  saved: boolean;
  reason: "not_read" | "not_written" | null;
  detail: string | null;
}

export interface Permissions {
  accessibility: boolean;
  screen_recording: boolean;
}
