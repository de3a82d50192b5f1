import { useQuery } from "@tanstack/react-query";

import { api } from "./api";
import { usePaintedMark } from "./paintedMark";

export function useScripts() {
  const query = useQuery({ queryKey: ["scripts"], queryFn: api.scripts });
  usePaintedMark("scripts-listed", query.data !== undefined);
  return query;
}

export const useScript = (id: string | null) =>
  useQuery({
    queryKey: ["scripts", id],
    queryFn: () => api.script(id as string),
    enabled: id !== null,
  });

export const useUpdate = () => useQuery({ queryKey: ["update"], queryFn: api.updateReady });

export const useAppearance = () => useQuery({ queryKey: ["appearance"], queryFn: api.appearance });
