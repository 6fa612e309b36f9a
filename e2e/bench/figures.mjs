// The one line of figures every browser benchmark prints for a series of samples.

/** Prints count, mean, median, p90 and max of `samples` (ms); `target`, when given, beside them. */
export function summary(name, samples, target) {
  const sorted = [...samples].sort((a, b) => a - b)
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]
  const mean = samples.reduce((sum, v) => sum + v, 0) / samples.length
  console.log(
    `${name.padEnd(48)} n=${String(samples.length).padStart(3)}  mean ${mean.toFixed(2)} ms  median ${at(0.5).toFixed(2)} ms  p90 ${at(0.9).toFixed(2)} ms  max ${sorted.at(-1).toFixed(2)} ms${target ? `  (target ${target} ms)` : ''}`,
  )
}
