import { createApp } from 'vue'
import { createPinia } from 'pinia'
import { ElLoading } from 'element-plus'
import 'element-plus/dist/index.css'
import 'element-plus/theme-chalk/dark/css-vars.css'
import '@/core/styles/theme.css'
import App from '@/core/App.vue'
import { isDesktop } from '@/core/bridge'
import { router } from '@/core/router'

// The host's web view would otherwise offer its own menu (reload, inspect) everywhere.
if (isDesktop()) {
  window.addEventListener('contextmenu', (event) => event.preventDefault(), { capture: true })
}

createApp(App).use(createPinia()).use(router).use(ElLoading).mount('#app')
