import { describe, expect, it } from 'vitest'
import { filterProjects, newProjectForm, projectBodyFrom, projectFormFrom } from './projectForm'
import { makeProject } from './testProjects'
import { validTab } from './projectTabs'

const PROJECTS = [
  makeProject({ id: 'a', name: 'Website 改版', description: '首页与导航' }),
  makeProject({ id: 'b', name: '移动端', description: null }),
  makeProject({ id: 'c', name: '数据平台', description: '报表 website 数据' }),
]

describe('filterProjects', () => {
  it.each([
    ['', ['a', 'b', 'c']],
    ['   ', ['a', 'b', 'c']],
    ['website', ['a', 'c']],
    ['  WEBSITE ', ['a', 'c']],
    ['移动', ['b']],
    ['null', []],
    ['改版 首页', ['a']],
    ['不存在', []],
  ])('%j shows %j in the service order', (keyword, ids) => {
    expect(filterProjects(PROJECTS, keyword).map((project) => project.id)).toEqual(ids)
  })
})

describe('project form values', () => {
  it('starts a new project empty, blue, active, at 0 and on the given day', () => {
    const today = new Date(2024, 4, 6)
    const form = newProjectForm(today)
    expect(form).toEqual({
      name: '',
      description: '',
      color: '#409EFF',
      status: 'active',
      amount: 0,
      planStartDate: today,
      planEndDate: today,
    })
    expect(form.planStartDate).not.toBe(today)
    expect(form.planStartDate).not.toBe(form.planEndDate)
  })

  it('reads an existing project, counting any unknown status as active', () => {
    const project = makeProject({
      id: 'x',
      name: '官网',
      status: 'paused',
      amount: null,
      plan_start_date: '2024-05-01T23:30:00Z',
      plan_end_date: '2024-00-10',
    })
    expect(projectFormFrom(project)).toMatchObject({
      description: '',
      status: 'active',
      amount: 0,
      planStartDate: new Date(2024, 4, 1),
      planEndDate: null,
    })
    expect(projectFormFrom({ ...project, status: 'archived' }).status).toBe('archived')
  })

  it('sends status only from the settings, with dates as calendar days', () => {
    const form = { ...newProjectForm(new Date(2024, 2, 5)), name: '官网', status: 'archived' as const }
    expect(projectBodyFrom(form, { withStatus: false })).toEqual({
      name: '官网',
      description: '',
      color: '#409EFF',
      amount: 0,
      planStartDate: '2024-03-05',
      planEndDate: '2024-03-05',
    })
    expect(projectBodyFrom({ ...form, planEndDate: null }, { withStatus: true })).toMatchObject({
      status: 'archived',
      planEndDate: null,
    })
  })
})

describe('validTab', () => {
  it.each([
    ['payments', 'payments'],
    ['list', 'list'],
    [undefined, 'board'],
    ['settings', 'board'],
    [['list'], 'board'],
  ])('%j → %s', (value, tab) => {
    expect(validTab(value)).toBe(tab)
  })
})
