type ToastProps = { text: string; onDismiss: () => void };

// One error at a time, over the page; it stays until clicked.
export function Toast({ text, onDismiss }: ToastProps) {
  return (
    <button
      type="button"
      onClick={onDismiss}
      className="fixed bottom-6 left-1/2 -translate-x-1/2 rounded-lg bg-ink px-4 py-2.5 text-sm text-paper shadow-lg"
    >
      {text}
    </button>
  );
}
