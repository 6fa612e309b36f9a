import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'

// The service origin is fixed at build time; the desktop host embeds the result.
export default defineConfig({
  plugins: [vue()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 2048,
  },
  test: {
    environment: 'happy-dom',
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**', 'dist/**'],
  },
})
