import { useEffect, useState } from "preact/hooks";

// A value that views can follow: each change re-renders its subscribers.
export class Store<T> {
  private listeners = new Set<(value: T) => void>();
  constructor(private value: T) {}

  get(): T {
    return this.value;
  }

  set(value: T): void {
    if (Object.is(value, this.value)) return;
    this.value = value;
    for (const listener of [...this.listeners]) listener(value);
  }

  subscribe(listener: (value: T) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

export function useStore<T>(store: Store<T>): T {
  const [, setValue] = useState(store.get());
  useEffect(() => {
    const stop = store.subscribe(setValue);
    // A change between the first render and this effect would be missed.
    setValue(store.get());
    return stop;
  }, [store]);
  return store.get();
}
