import { QueryClient } from "@tanstack/react-query";

// Data changes only when the back end says so ("changed"), never by age.
export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: { queries: { staleTime: Infinity, retry: false } },
  });
}

// The page's one cache.
export const queryClient = createQueryClient();
