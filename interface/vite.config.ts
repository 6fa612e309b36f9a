import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import { fileURLToPath } from 'node:url'

// The service origin is fixed at build time; the desktop host embeds the result.
export default defineConfig({
  plugins: [vue()],
  base: '/',
  resolve: {
    alias: { '@': fileURLToPath(new URL('.', import.meta.url)) },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 2048,
  },
  test: {
    environment: 'happy-dom',
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**', 'dist/**'],
    // Element Plus' ES build imports CommonJS async-validator; loaded by Node unprocessed, form
    // validation breaks, so let Vite transform it as it does in the real build.
    server: { deps: { inline: ['element-plus'] } },
  },
})
