import { describe, expect, it } from 'vitest'
import { mountWithKit } from '../core/testing'
import DashboardLobbyView from './DashboardLobbyView.vue'
import { LOBBY_REGIONS } from './lobbyRegions'
import type { DashboardSummary } from './summary'

const calm: DashboardSummary = { totalProjects: 2, taskTotal: 4, overdueCount: 0, doneRate: '50%' }

async function mountLobby(summary: DashboardSummary = calm) {
  const { wrapper } = await mountWithKit(DashboardLobbyView, {
    props: {
      commanderName: '小林',
      displayMode: 'lobby',
      heroBrief: '简报',
      lobbyRegions: LOBBY_REGIONS,
      summary,
    },
  })
  return wrapper
}

describe('DashboardLobbyView', () => {
  it('greets the commander and lists the regions with their tones, recommending the project lines', async () => {
    const wrapper = await mountLobby()
    expect(wrapper.find('h1').text()).toBe('小林 的指挥大厅')
    expect(wrapper.text()).toContain('简报')
    const buttons = wrapper.findAll('.region-button')
    expect(buttons.map((button) => button.find('.region-button__title').text())).toEqual([
      'AI 副官区',
      '任务悬赏榜',
      '项目主线区',
      '资料库仓',
      '战术日历盘',
    ])
    expect(buttons[0].attributes('style')).toContain('--tone-pulse-color: #6be7ff')
    expect(wrapper.findAll('.region-button.is-recommended').map((button) => button.attributes('data-path'))).toEqual([
      '/projects',
    ])
  })

  it('recommends the task board when project work is overdue', async () => {
    const wrapper = await mountLobby({ ...calm, overdueCount: 1 })
    expect(wrapper.find('.region-button.is-recommended').attributes('data-path')).toBe('/todos')
  })

  it('raises navigate with the region path and passes on mode changes', async () => {
    const wrapper = await mountLobby()
    await wrapper.find('[data-path="/board"]').trigger('click')
    const tabs = wrapper.findAll('[role="tab"]')
    await tabs[1].trigger('click')
    expect(wrapper.emitted('navigate')).toEqual([['/board']])
    expect(wrapper.emitted('update:displayMode')).toEqual([['report']])
  })
})
