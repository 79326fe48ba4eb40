import { defineConfig } from "vitest/config";

export default defineConfig({
  resolve: {
    alias: { "@locales": decodeURIComponent(new URL("../src/config/locales", import.meta.url).pathname) },
  },
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  test: {
    environment: "jsdom",
    globals: true,
    include: ["test/**/*.test.{ts,tsx,mjs}"],
    restoreMocks: true,
  },
});
