import { useQuery } from "@tanstack/react-query";

import { api } from "./api";

export const useScripts = () => useQuery({ queryKey: ["scripts"], queryFn: api.scripts });

export const useScript = (id: string | null) =>
  useQuery({
    queryKey: ["scripts", id],
    queryFn: () => api.script(id as string),
    enabled: id !== null,
  });

export const useUpdate = () => useQuery({ queryKey: ["update"], queryFn: api.updateReady });

export const useAppearance = () => useQuery({ queryKey: ["appearance"], queryFn: api.appearance });
