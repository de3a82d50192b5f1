// The window views import React DOM through here (see vite.config.ts).
export * from "react-dom";
export { default } from "react-dom";
