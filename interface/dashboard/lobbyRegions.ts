// The five lobby regions, their tone colours and which one the lobby recommends.
import type { Component } from 'vue'
import { Calendar, ChatDotRound, Document, Files, Folder } from '@element-plus/icons-vue'
import type { DashboardSummary } from './summary'

export type RegionTone = 'cyan' | 'gold' | 'blue' | 'green' | 'violet'

export interface LobbyRegion {
  path: string
  title: string
  tone: RegionTone
  icon: Component
}

interface ToneColors {
  border: string
  pulse: string
  pulseShadow: string
  iconBackground: string
}

export const LOBBY_REGIONS: readonly LobbyRegion[] = [
  { path: '/assistant', title: 'AI 副官区', tone: 'cyan', icon: ChatDotRound },
  { path: '/todos', title: '任务悬赏榜', tone: 'gold', icon: Document },
  { path: '/projects', title: '项目主线区', tone: 'blue', icon: Folder },
  { path: '/documents', title: '资料库仓', tone: 'green', icon: Files },
  { path: '/board', title: '战术日历盘', tone: 'violet', icon: Calendar },
]

const TONES: Record<RegionTone, ToneColors> = {
  cyan: {
    border: 'rgba(107, 231, 255, 0.2)',
    pulse: '#6be7ff',
    pulseShadow: 'rgba(107, 231, 255, 0.12)',
    iconBackground: 'linear-gradient(135deg, rgba(70, 223, 255, 0.94), rgba(95, 131, 255, 0.9))',
  },
  gold: {
    border: 'rgba(255, 212, 107, 0.2)',
    pulse: '#ffd46b',
    pulseShadow: 'rgba(255, 212, 107, 0.12)',
    iconBackground: 'linear-gradient(135deg, rgba(255, 191, 71, 0.94), rgba(255, 125, 70, 0.9))',
  },
  blue: {
    border: 'rgba(111, 137, 255, 0.2)',
    pulse: '#7f96ff',
    pulseShadow: 'rgba(111, 137, 255, 0.12)',
    iconBackground: 'linear-gradient(135deg, rgba(95, 131, 255, 0.94), rgba(63, 100, 234, 0.9))',
  },
  green: {
    border: 'rgba(112, 231, 166, 0.2)',
    pulse: '#70e7a6',
    pulseShadow: 'rgba(112, 231, 166, 0.12)',
    iconBackground: 'linear-gradient(135deg, rgba(79, 192, 141, 0.94), rgba(0, 184, 148, 0.9))',
  },
  violet: {
    border: 'rgba(183, 139, 255, 0.2)',
    pulse: '#b78bff',
    pulseShadow: 'rgba(183, 139, 255, 0.12)',
    iconBackground: 'linear-gradient(135deg, rgba(155, 123, 255, 0.94), rgba(95, 131, 255, 0.9))',
  },
}

/** The style properties a region button reads its colours from. */
export function regionToneStyle(tone: RegionTone): Record<string, string> {
  const colors = TONES[tone]
  return {
    '--tone-border-color': colors.border,
    '--tone-pulse-color': colors.pulse,
    '--tone-pulse-shadow': colors.pulseShadow,
    '--tone-icon-background': colors.iconBackground,
  }
}

/** Overdue project work comes first; otherwise the project lines. */
export function recommendedRegionPath(summary: Pick<DashboardSummary, 'overdueCount'>): string {
  return summary.overdueCount > 0 ? '/todos' : '/projects'
}
