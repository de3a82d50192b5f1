import { useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";

import type { ChangedPayload } from "./types";
import { subscribe } from "./vellora";

// Refetches what the back end says changed: each key of a "changed" payload
// invalidates every query whose key begins with it (["scripts"] also
// refreshes each loaded ["scripts", id]), one key after the other.
export function useChangedEvents(): void {
  const client = useQueryClient();
  useEffect(() => {
    let queue = Promise.resolve();
    return subscribe<ChangedPayload>("changed", (keys) => {
      for (const key of keys) {
        const filters = { queryKey: [key] };
        // A fetch still running may carry data from before the change: it is
        // dropped and a new one takes its place. (Invalidation alone would
        // join a first fetch instead of replacing it.)
        queue = queue
          .then(() => client.cancelQueries(filters))
          .then(() => client.invalidateQueries(filters))
          .catch(() => {});
      }
    });
  }, [client]);
}
