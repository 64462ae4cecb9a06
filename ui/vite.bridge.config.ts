// The page bridge the native shell injects before the page's own scripts run: one classic script
// (page-bridge.js) beside the interface's files, from which the shell takes it at start.
import { defineConfig } from 'vite';

export default defineConfig({
  build: {
    outDir: 'dist',
    emptyOutDir: false,
    lib: {
      entry: 'src/bridge/injected/main.ts',
      formats: ['iife'],
      name: 'dusklanePageBridge',
      fileName: () => 'page-bridge.js',
    },
  },
});
