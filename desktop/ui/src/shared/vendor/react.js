// The window views import React through here (see vite.config.ts).
export * from "react";
export { default } from "react";
