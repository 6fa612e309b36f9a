import { createApp } from 'vue'
import { createPinia } from 'pinia'
import { ElLoading } from 'element-plus'
import 'element-plus/dist/index.css'
import 'element-plus/theme-chalk/dark/css-vars.css'
import '@/core/styles/theme.css'
import App from '@/core/App.vue'
import { suppressDesktopContextMenu } from '@/core/contextMenu'
import { router } from '@/core/router'

suppressDesktopContextMenu()

createApp(App).use(createPinia()).use(router).use(ElLoading).mount('#app')
