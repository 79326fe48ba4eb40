import { startDragging, toggleMaximize, windowLabel } from "./bridge";

const INTERACTIVE = "button, input, select, textarea, a, [role=button]";

// Props for an element the window can be dragged by: a primary press starts
// the drag, a double press toggles maximize where the window is resizable.
// Presses on controls inside the region stay with the controls.
export function dragRegion() {
  return {
    "data-drag-region": "",
    onMouseDown(event: MouseEvent) {
      if (event.button !== 0) return;
      const target = event.target as Element | null;
      if (target?.closest?.(INTERACTIVE)) return;
      if (event.detail === 1) startDragging();
      else if (event.detail === 2 && windowLabel() === "main") toggleMaximize();
    },
  };
}
