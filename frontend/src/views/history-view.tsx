import { useRef } from "preact/hooks";
import { invoke } from "../bridge";
import { uiLocale, uiText } from "../i18n";
import { Icon } from "../icons";
import { languageName } from "../lang";
import { prefsStore, updatePrefs } from "../prefs";
import { useStore } from "../store";
import type { HistoryRow, HistoryStatus } from "../types";
import { ignore, Listeners, Timer, useModel, ViewModel } from "./model";
import { TwoLabels } from "./parts";

const LIMIT = 200;
const SEARCH_DELAY_MS = 120;
const CONFIRM_MS = 3000;

// Today's rows show the time, older ones the day and month.
export function rowTime(createdAt: number, now = new Date()): string {
  const at = new Date(createdAt);
  const today =
    at.getFullYear() === now.getFullYear() && at.getMonth() === now.getMonth() && at.getDate() === now.getDate();
  const format: Intl.DateTimeFormatOptions = today
    ? { hour: "2-digit", minute: "2-digit" }
    : { day: "numeric", month: "short" };
  return new Intl.DateTimeFormat(uiLocale(), format).format(at);
}

function asRows(value: unknown): HistoryRow[] {
  return Array.isArray(value) ? value.filter((r): r is HistoryRow => typeof r === "object" && r !== null) : [];
}

export class HistoryModel extends ViewModel {
  rows: HistoryRow[] = [];
  loaded = false;
  // Set while results are not reaching the history file.
  notKept: HistoryStatus | null = null;
  query = "";
  // The clear button waits for its second click.
  confirmingClear = false;

  focusSearch: () => void = ignore;
  onClose: () => void = ignore;
  private loadNumber = 0;
  private loading = false;
  private readonly searchTimer = new Timer();
  private readonly clearTimer = new Timer();
  private readonly listeners = new Listeners();

  override mount(): void {
    this.listeners.onWindow("keydown", (event) => {
      if (event.key === "Escape") this.onClose();
    });
    this.load();
    this.loadStatus();
    this.focusSearch();
  }

  loadStatus(): void {
    invoke("history_status").then(
      (status) => {
        this.notKept = status && status.kept === false ? status : null;
        this.changed();
      },
      ignore,
    );
  }

  override unmount(): void {
    this.listeners.close();
    this.searchTimer.stop();
    this.clearTimer.stop();
  }

  load(): void {
    const n = ++this.loadNumber;
    this.loading = true;
    const finish = (rows: HistoryRow[]) => {
      if (n === this.loadNumber) {
        this.rows = rows;
        this.loading = false;
      }
      this.loaded = true;
      this.changed();
    };
    invoke("history_list", { query: this.query, limit: LIMIT }).then(
      (reply) => finish(asRows(reply)),
      () => finish([]),
    );
  }

  // A load still in flight was answered before this change and would bring
  // the removed rows back: its reply is dropped, and it is asked again after
  // the change (the native side takes the commands in order).
  private supersedeLoads(): void {
    const wasLoading = this.loading;
    this.loadNumber++;
    this.loading = false;
    if (wasLoading) this.load();
  }

  setQuery(query: string): void {
    this.query = query;
    this.searchTimer.start(SEARCH_DELAY_MS, () => this.load());
    this.changed();
  }

  // One click deletes the row; it never opens it.
  remove(row: HistoryRow, event: Event): void {
    event.preventDefault();
    event.stopPropagation();
    this.rows = this.rows.filter((r) => r.id !== row.id);
    invoke("history_delete", { id: row.id }).catch(() => this.load());
    this.supersedeLoads();
    this.changed();
  }

  clearAll(): void {
    if (this.confirmingClear) {
      this.clearTimer.stop();
      this.confirmingClear = false;
      this.rows = [];
      invoke("history_clear").catch(() => this.load());
      this.supersedeLoads();
    } else {
      this.confirmingClear = true;
      this.clearTimer.start(CONFIRM_MS, () => {
        this.confirmingClear = false;
        this.changed();
      });
    }
    this.changed();
  }
}

function Row({ row, m, onPick }: { row: HistoryRow; m: HistoryModel; onPick: (row: HistoryRow) => void }) {
  const label = uiText("history.delete");
  return (
    <div class="history-row panel" role="listitem">
      <button type="button" class="row-open" onClick={() => onPick(row)}>
        <span class="row-meta">
          <span class="tag">{uiText("task." + row.task)}</span>
          <span class="row-langs">
            {row.source ? languageName(row.source) : uiText("lang.auto")} → {languageName(row.target)}
          </span>
          <span class="row-time num">{rowTime(row.created_at)}</span>
        </span>
        <span class="row-input" dir="auto">{row.input}</span>
        <span class="row-output" dir="auto">{row.output}</span>
      </button>
      <button type="button" class="row-remove" title={label} aria-label={label} onClick={(e) => m.remove(row, e)}>
        <Icon name="close" size={13} />
      </button>
    </div>
  );
}

export interface HistoryViewProps {
  onClose: () => void;
  onPick: (row: HistoryRow) => void;
}

export function HistoryView({ onClose, onPick }: HistoryViewProps) {
  const searchRef = useRef<HTMLInputElement>(null);
  const m = useModel(() => new HistoryModel());
  m.onClose = onClose;
  m.focusSearch = () => searchRef.current?.focus();
  const prefs = useStore(prefsStore);
  const confirming = m.confirmingClear;

  return (
    <section class="history" data-view="history">
      <div class="history-bar">
        <label class="search">
          <Icon name="search" size={15} />
          <input
            ref={searchRef}
            type="search"
            spellcheck={false}
            placeholder={uiText("history.search")}
            aria-label={uiText("history.search")}
            value={m.query}
            onInput={(e) => m.setQuery(e.currentTarget.value)}
          />
        </label>
        <button
          type="button"
          class={confirming ? "btn danger clear-all" : "btn clear-all"}
          disabled={m.rows.length === 0 && !confirming}
          onClick={() => m.clearAll()}
        >
          <Icon name="trash" size={14} />
          <TwoLabels off={uiText("history.clear")} on={uiText("history.clearConfirm")} isOn={confirming} />
        </button>
        <button type="button" class="btn primary" onClick={onClose}>
          {uiText("settings.done")}
        </button>
      </div>
      {prefs.save_history === false ? (
        <div class="history-paused">
          <Icon name="info" size={14} />
          <span>{uiText("history.paused")}</span>
          <button type="button" class="link" onClick={() => void updatePrefs({ save_history: true })}>
            {uiText("history.resume")}
          </button>
        </div>
      ) : null}
      {m.notKept ? (
        <div class="history-not-kept" role="alert" title={m.notKept.detail ?? undefined}>
          <Icon name="info" size={14} />
          <span>{uiText("history.notKept." + (m.notKept.reason ?? "not_written"))}</span>
        </div>
      ) : null}
      <div class="history-list" role="list">
        {m.rows.map((row) => (
          <Row key={row.id} row={row} m={m} onPick={onPick} />
        ))}
      </div>
      {m.loaded && m.rows.length === 0 ? (
        <div class="history-empty">
          <Icon name="clock" size={28} stroke={1.3} />
          {m.query.trim() !== "" ? (
            <p>{uiText("history.noMatch")}</p>
          ) : (
            <>
              <p>{uiText("history.empty")}</p>
              <p class="muted">{uiText("history.emptyHint")}</p>
            </>
          )}
        </div>
      ) : null}
    </section>
  );
}
