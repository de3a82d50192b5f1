import "@fontsource-variable/inter/wght.css";
import "@fontsource-variable/source-serif-4/wght.css";
import "./styles.css";

import { QueryClientProvider } from "@tanstack/react-query";
import type { ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";

import { queryClient } from "./queryClient";
import { suppressContextMenu } from "./suppressContextMenu";

// Starts a page: context menus off, then the root view inside the page's
// query cache. A document without #root renders nothing.
export function startPage(view: ReactNode): Root | null {
  suppressContextMenu();
  const element = document.getElementById("root");
  if (!element) return null;
  const root = createRoot(element);
  root.render(<QueryClientProvider client={queryClient}>{view}</QueryClientProvider>);
  return root;
}
