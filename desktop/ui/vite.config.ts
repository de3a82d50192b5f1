import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

// Both pages share one chunk named "styles": every dependency and every
// shared module goes there, so each entry holds only its own window's views.
const SHARED = /[\\/](node_modules|src[\\/]shared)[\\/]/;

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rolldownOptions: {
      input: { main: "index.html", overlay: "overlay.html" },
      output: {
        hashCharacters: "hex",
        entryFileNames: "assets/[name]-[hash:8].js",
        chunkFileNames: "assets/[name]-[hash:8].js",
        assetFileNames: "assets/[name]-[hash:8][extname]",
        codeSplitting: { groups: [{ name: "styles", test: SHARED }] },
      },
    },
  },
});
