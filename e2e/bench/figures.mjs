// The one line of figures every browser benchmark prints for a series of samples, and the
// page timings the list benchmarks share.

/** Prints count, mean, median, p90 and max of `samples` (ms); `target`, when given, beside them. */
export function summary(name, samples, target) {
  const sorted = [...samples].sort((a, b) => a - b)
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]
  const mean = samples.reduce((sum, v) => sum + v, 0) / samples.length
  console.log(
    `${name.padEnd(48)} n=${String(samples.length).padStart(3)}  mean ${mean.toFixed(2)} ms  median ${at(0.5).toFixed(2)} ms  p90 ${at(0.9).toFixed(2)} ms  max ${sorted.at(-1).toFixed(2)} ms${target ? `  (target ${target} ms)` : ''}`,
  )
}

/**
 * Types each of `texts` into the input `selector` finds, `rounds` times over, and returns the
 * time from each keystroke to the next painted frame (ms). A keystroke that changes nothing
 * still waits about one frame (16.7 ms at 60 Hz) for that frame. With `startOfFrame`, each
 * keystroke is typed at the start of a frame instead and timed until that frame is painted:
 * the keystroke's own work, which fits in one frame when it stays under 16 ms.
 */
export function timeKeystrokes(page, selector, texts, rounds, { startOfFrame = false } = {}) {
  return page.evaluate(
    async ({ selector, texts, rounds, startOfFrame }) => {
      const input = document.querySelector(selector)
      const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve))
      const painted = () => new Promise((resolve) => setTimeout(resolve, 0))
      const framed = []
      for (let round = 0; round < rounds; round += 1) {
        for (const text of texts) {
          if (startOfFrame) await nextFrame()
          const start = performance.now()
          input.value = text
          input.dispatchEvent(new Event('input', { bubbles: true }))
          if (!startOfFrame) await nextFrame()
          await painted()
          framed.push(performance.now() - start)
        }
      }
      return framed
    },
    { selector, texts, rounds, startOfFrame },
  )
}

/**
 * Clicks `click`, waits for `shown` to exist and for the next frame, and returns the time from
 * the end of the answer whose address matches `answer` (a RegExp source) to that frame (ms).
 */
export function timeAnswerToPaint(page, { click, shown, answer }) {
  return page.evaluate(
    async ({ click, shown, answer }) => {
      performance.clearResourceTimings()
      document.querySelector(click).click()
      while (!document.querySelector(shown)) await new Promise((resolve) => setTimeout(resolve, 0))
      await new Promise((resolve) => requestAnimationFrame(() => resolve()))
      const painted = performance.now()
      const entry = performance.getEntriesByType('resource').find((candidate) => new RegExp(answer).test(candidate.name))
      return painted - entry.responseEnd
    },
    { click, shown, answer },
  )
}
