// Time from the desktop host's process start to the interface's first render, measured
// through the end-to-end harness (the real host under Xvfb). Not part of the test command.
//   BUILD_DIR=build node bench/host_startup.mjs [runs]
import { start, waitFor } from '../e2e/desktop/harness.mjs'

const runs = Number(process.argv[2] ?? 5)

// The first contentful paint when the engine reports it, else the moment the interface has
// put something into its mount point.
const firstRender = `
  const paint = performance.getEntriesByName('first-contentful-paint')[0]
  if (paint) return performance.timeOrigin + paint.startTime
  return document.getElementById('app')?.childElementCount ? Date.now() : null`

const figures = []
for (let run = 1; run <= runs; run += 1) {
  const desktop = await start()
  try {
    const renderedAt = await waitFor(() => desktop.executeScript(firstRender), { what: 'the first render' })
    const figure = renderedAt - desktop.processStartedAt()
    figures.push(figure)
    console.log(`run ${run}: ${figure.toFixed(0)} ms from process start to first render`)
  } finally {
    await desktop.stop()
  }
}
figures.sort((a, b) => a - b)
console.log(`median ${figures[Math.floor(figures.length / 2)].toFixed(0)} ms, best ${figures[0].toFixed(0)} ms over ${runs} runs`)
