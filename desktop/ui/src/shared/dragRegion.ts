// The shell's window script starts a window drag on a left press that lands
// on an element carrying this attribute itself (not on a child of it), and
// toggles maximise on a double press. Spread it onto the region: {...dragRegion}.
export const DRAG_REGION_ATTRIBUTE = "data-vellora-drag-region";

export const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "true" } as const;
