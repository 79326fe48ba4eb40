import { useLayoutEffect, useReducer, useState } from "preact/hooks";

// A view's state and operations, kept apart from its drawing so that async
// replies always act on the current state instead of a render's closure.
export abstract class ViewModel {
  private subscribers = new Set<() => void>();
  private renderWaiters: Array<() => void> = [];

  // Called once the view is in the page, and when it is taken down.
  mount(): void {}
  unmount(): void {}

  protected changed(): void {
    for (const subscriber of [...this.subscribers]) subscriber();
  }

  // Resolves once the view has been drawn with the state as it is now. It
  // waits for no frame or timer, so it also works in a hidden window.
  protected rendered(): Promise<void> {
    return new Promise((resolve) => {
      this.renderWaiters.push(resolve);
      this.changed();
    });
  }

  didRender(): void {
    const waiters = this.renderWaiters;
    this.renderWaiters = [];
    for (const resolve of waiters) resolve();
  }

  subscribe(subscriber: () => void): () => void {
    this.subscribers.add(subscriber);
    return () => this.subscribers.delete(subscriber);
  }
}

// Creates the model once per view. Mounting uses a layout effect: plain
// effects wait for an animation frame, which a hidden window never draws.
export function useModel<M extends ViewModel>(create: () => M): M {
  const [model] = useState(create);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useLayoutEffect(() => {
    const stop = model.subscribe(() => redraw(0));
    model.mount();
    return () => {
      stop();
      model.unmount();
    };
  }, [model]);
  useLayoutEffect(() => model.didRender());
  return model;
}

// One pending timer that a new start or a stop replaces.
export class Timer {
  private handle: ReturnType<typeof setTimeout> | undefined;

  start(ms: number, fn: () => void): void {
    this.stop();
    this.handle = setTimeout(() => {
      this.handle = undefined;
      fn();
    }, ms);
  }

  stop(): void {
    if (this.handle !== undefined) clearTimeout(this.handle);
    this.handle = undefined;
  }

  get pending(): boolean {
    return this.handle !== undefined;
  }
}

// Listeners taken in mount and dropped in unmount; one that resolves after
// the view is gone is dropped at once.
export class Listeners {
  private stops: Array<() => void> = [];
  private closed = false;

  add(listening: Promise<() => void>): Promise<void> {
    return listening.then(
      (stop) => {
        if (this.closed) stop();
        else this.stops.push(stop);
      },
      () => undefined,
    );
  }

  onWindow<K extends keyof WindowEventMap>(type: K, handler: (event: WindowEventMap[K]) => void): void {
    window.addEventListener(type, handler);
    this.stops.push(() => window.removeEventListener(type, handler));
  }

  close(): void {
    this.closed = true;
    for (const stop of this.stops.splice(0)) stop();
  }
}

export const ignore = (): void => undefined;
