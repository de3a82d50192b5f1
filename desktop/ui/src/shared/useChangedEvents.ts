import { useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";

import type { ChangedPayload } from "./types";
import { subscribe } from "./vellora";

// Refetches what the back end says changed: each key of a "changed" payload
// invalidates every query whose key begins with it (["scripts"] also
// refreshes each loaded ["scripts", id]).
export function useChangedEvents(): void {
  const client = useQueryClient();
  useEffect(
    () =>
      subscribe<ChangedPayload>("changed", (keys) => {
        for (const key of keys) void client.invalidateQueries({ queryKey: [key] });
      }),
    [client],
  );
}
