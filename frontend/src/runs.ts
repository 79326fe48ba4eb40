import { createChannel, invoke } from "./bridge";
import type { RunEvent } from "./types";

let nextId = 1;

function nextRequestId(): number {
  return nextId++;
}

function startRun(
  requestId: number,
  task: string,
  text: string,
  sourceLang: string,
  targetLang: string,
  onMessage: (event: RunEvent) => void,
): Promise<null> {
  let onEvent;
  try {
    onEvent = createChannel(onMessage);
  } catch (e) {
    return Promise.reject(e);
  }
  return invoke("ai_run", { task, text, sourceLang, targetLang, requestId, onEvent });
}

// The current run of a view. A message is handled only while its run is the
// current one, so a late message of an earlier run never lands in a newer
// result; a settle clears busy only for the current run.
export class RunSlot {
  private current: number | null = null;

  private begin(): number {
    this.current = nextRequestId();
    return this.current;
  }

  forget(): void {
    this.current = null;
  }

  // Forgets the current run and asks the native side to cancel it, which
  // ignores an id that has already finished; `running` false leaves the
  // native side alone for a run the view knows has ended.
  cancel(running = true): void {
    if (running && this.current !== null) invoke("ai_cancel", { requestId: this.current }).catch(() => undefined);
    this.current = null;
  }

  isCurrent(id: number): boolean {
    return this.current === id;
  }

  private guard(id: number, handler: (event: RunEvent) => void): (event: RunEvent) => void {
    return (event) => {
      if (this.isCurrent(id)) handler(event);
    };
  }

  // Starts a run as the current one; `settled` runs only if it still is when
  // the invocation ends.
  start(
    task: string,
    text: string,
    sourceLang: string,
    targetLang: string,
    handler: (event: RunEvent) => void,
    settled: () => void,
  ): number {
    const id = this.begin();
    const done = () => {
      if (this.isCurrent(id)) settled();
    };
    startRun(id, task, text, sourceLang, targetLang, this.guard(id, handler)).then(done, done);
    return id;
  }
}

export function resetRunsForTests(): void {
  nextId = 1;
}
