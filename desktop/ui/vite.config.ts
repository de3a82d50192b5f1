import { fileURLToPath } from "node:url";

import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vite";

// Both pages share one chunk named "styles": every dependency and every
// shared module goes there, so each entry holds only its own window's views.
const SHARED = /[\\/](node_modules|src[\\/]shared)[\\/]/;

// React and React DOM are CommonJS: a window module importing them directly
// would need the bundler's interop helper, which then lands in a chunk of its
// own. Through these re-exports the interop stays in the shared chunk.
const VENDOR: Record<string, string> = {
  react: fileURLToPath(new URL("src/shared/vendor/react.js", import.meta.url)),
  "react-dom": fileURLToPath(new URL("src/shared/vendor/react-dom.js", import.meta.url)),
};

function shareCommonJsInterop(): Plugin {
  return {
    name: "vellora-share-commonjs-interop",
    enforce: "pre",
    apply: "build",
    resolveId(source, importer) {
      if (!(source in VENDOR) || !importer || SHARED.test(importer)) return null;
      return VENDOR[source];
    },
  };
}

export default defineConfig({
  base: "/",
  plugins: [shareCommonJsInterop(), react(), tailwindcss()],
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
