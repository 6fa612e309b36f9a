#!/usr/bin/env node
// Draws the dashboard lobby picture: a night-time command hall with a holographic map table,
// a skyline through the window and a perspective floor grid. The scene is written as SVG,
// rendered with rsvg-convert (librsvg2-bin) and encoded with cwebp (webp); the result is
// committed as interface/assets/dashboard-lobby.webp, so builds never need these tools.
// Run: node scripts/make-lobby-art.mjs
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const WIDTH = 1600
const HEIGHT = 900
const HORIZON = 560
const OUTPUT = join(dirname(fileURLToPath(import.meta.url)), '..', 'interface', 'assets', 'dashboard-lobby.webp')

// A fixed seed keeps the picture the same on every run.
function randomSource(seed) {
  let state = seed >>> 0
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0
    return state / 2 ** 32
  }
}
const random = randomSource(20240506)
const between = (low, high) => low + random() * (high - low)
const round = (value) => Math.round(value * 10) / 10

function defs() {
  return `<defs>
  <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#060b1d"/><stop offset="0.55" stop-color="#13265a"/>
    <stop offset="0.8" stop-color="#2a3f86"/><stop offset="1" stop-color="#4a5fc0"/>
  </linearGradient>
  <radialGradient id="glow" cx="0.5" cy="0.5" r="0.5">
    <stop offset="0" stop-color="#6be7ff" stop-opacity="0.55"/><stop offset="1" stop-color="#6be7ff" stop-opacity="0"/>
  </radialGradient>
  <radialGradient id="violetGlow" cx="0.5" cy="0.5" r="0.5">
    <stop offset="0" stop-color="#b78bff" stop-opacity="0.45"/><stop offset="1" stop-color="#b78bff" stop-opacity="0"/>
  </radialGradient>
  <linearGradient id="floor" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#101a3d"/><stop offset="1" stop-color="#04070f"/>
  </linearGradient>
  <linearGradient id="beam" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#8fd8ff" stop-opacity="0"/><stop offset="1" stop-color="#8fd8ff" stop-opacity="0.28"/>
  </linearGradient>
  <linearGradient id="pillar" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#05080f"/><stop offset="0.7" stop-color="#141d38"/><stop offset="1" stop-color="#0a1022"/>
  </linearGradient>
  <filter id="blur" x="-20%" y="-20%" width="140%" height="140%"><feGaussianBlur stdDeviation="6"/></filter>
</defs>`
}

function stars() {
  return Array.from({ length: 160 }, () => {
    const opacity = round(between(0.25, 0.9))
    return `<circle cx="${round(between(0, WIDTH))}" cy="${round(between(0, HORIZON - 160))}" r="${round(between(0.6, 1.8))}" fill="#dfe9ff" opacity="${opacity}"/>`
  }).join('')
}

function skyline() {
  const parts = []
  for (let x = 0; x < WIDTH; ) {
    const width = between(40, 110)
    const height = between(60, 230)
    const top = HORIZON - height
    parts.push(`<rect x="${round(x)}" y="${round(top)}" width="${round(width)}" height="${round(height)}" fill="#0c1533"/>`)
    for (let wy = top + 10; wy < HORIZON - 10; wy += 16) {
      for (let wx = x + 8; wx < x + width - 8; wx += 14) {
        if (random() < 0.3) {
          const colour = random() < 0.7 ? '#ffd46b' : '#6be7ff'
          parts.push(`<rect x="${round(wx)}" y="${round(wy)}" width="5" height="7" fill="${colour}" opacity="${round(between(0.35, 0.85))}"/>`)
        }
      }
    }
    x += width + between(4, 18)
  }
  return parts.join('')
}

function floorGrid() {
  const centre = WIDTH / 2
  const lines = []
  for (let i = -14; i <= 14; i += 1) {
    lines.push(`<line x1="${centre + i * 18}" y1="${HORIZON}" x2="${centre + i * 150}" y2="${HEIGHT}"/>`)
  }
  for (let step = 1; step <= 12; step += 1) {
    const y = HORIZON + (HEIGHT - HORIZON) * (step / 12) ** 1.8
    lines.push(`<line x1="0" y1="${round(y)}" x2="${WIDTH}" y2="${round(y)}"/>`)
  }
  return `<g stroke="#5f83ff" stroke-opacity="0.35" stroke-width="1.2">${lines.join('')}</g>`
}

function hologramTable() {
  const cx = WIDTH / 2
  const cy = 700
  const rings = [260, 200, 140, 80]
    .map((r, i) => `<ellipse cx="${cx}" cy="${cy}" rx="${r}" ry="${r * 0.28}" fill="none" stroke="${i % 2 ? '#b78bff' : '#6be7ff'}" stroke-width="${3 - i * 0.5}" stroke-opacity="0.8"/>`)
    .join('')
  const globe = [0, 30, 60, 90, 120, 150]
    .map((angle) => `<ellipse cx="${cx}" cy="470" rx="${round(120 * Math.abs(Math.cos((angle * Math.PI) / 180)) + 2)}" ry="120" fill="none" stroke="#6be7ff" stroke-opacity="0.45" stroke-width="1.5"/>`)
    .join('')
  const latitudes = [-80, -40, 0, 40, 80]
    .map((offset) => `<ellipse cx="${cx}" cy="${470 + offset}" rx="${round(Math.sqrt(120 ** 2 - offset ** 2))}" ry="${round(Math.sqrt(120 ** 2 - offset ** 2) * 0.18)}" fill="none" stroke="#6be7ff" stroke-opacity="0.4" stroke-width="1.2"/>`)
    .join('')
  const markers = Array.from({ length: 14 }, () => {
    const angle = between(0, Math.PI * 2)
    const radius = between(20, 110)
    return `<circle cx="${round(cx + Math.cos(angle) * radius)}" cy="${round(470 + Math.sin(angle) * radius * 0.9)}" r="3" fill="${random() < 0.5 ? '#ffd46b' : '#70e7a6'}"/>`
  }).join('')
  return `<ellipse cx="${cx}" cy="${cy}" rx="420" ry="150" fill="url(#glow)"/>
<ellipse cx="${cx}" cy="${cy + 24}" rx="280" ry="80" fill="#0b1330" stroke="#5f83ff" stroke-opacity="0.6" stroke-width="2"/>
<polygon points="${cx - 150},${cy} ${cx + 150},${cy} ${cx + 120},470 ${cx - 120},470" fill="url(#beam)" opacity="0.7"/>
<circle cx="${cx}" cy="470" r="170" fill="url(#glow)" opacity="0.6"/>
${rings}<g filter="url(#blur)" opacity="0.6">${globe}</g>${globe}${latitudes}${markers}`
}

function windowFrame() {
  // Tall panes of the hall's window with pillars between them; consoles glow along the wall.
  const pillars = [0, 260, 560, 1040, 1340].map(
    (x, i) => `<rect x="${x}" y="0" width="${i === 0 || i === 4 ? 260 : 70}" height="${HORIZON + 40}" fill="url(#pillar)"/>`,
  )
  const arches = `<path d="M0 0 H${WIDTH} V90 Q${WIDTH / 2} 10 0 90 Z" fill="#05080f"/>`
  const consoles = [60, 1380].map(
    (x) => `<rect x="${x}" y="${HORIZON - 120}" width="160" height="90" rx="8" fill="#0e1840" stroke="#6be7ff" stroke-opacity="0.5"/>
<rect x="${x + 14}" y="${HORIZON - 104}" width="132" height="10" rx="4" fill="#6be7ff" opacity="0.5"/>
<rect x="${x + 14}" y="${HORIZON - 84}" width="90" height="10" rx="4" fill="#ffd46b" opacity="0.45"/>
<rect x="${x + 14}" y="${HORIZON - 64}" width="110" height="10" rx="4" fill="#70e7a6" opacity="0.45"/>`,
  )
  return pillars.join('') + arches + consoles.join('')
}

function scene() {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${WIDTH}" height="${HEIGHT}" viewBox="0 0 ${WIDTH} ${HEIGHT}">
${defs()}
<rect width="${WIDTH}" height="${HORIZON}" fill="url(#sky)"/>
${stars()}
<ellipse cx="1180" cy="180" rx="260" ry="160" fill="url(#violetGlow)"/>
<circle cx="1180" cy="170" r="46" fill="#dfe9ff" opacity="0.85"/>
${skyline()}
${windowFrame()}
<rect y="${HORIZON}" width="${WIDTH}" height="${HEIGHT - HORIZON}" fill="url(#floor)"/>
${floorGrid()}
${hologramTable()}
</svg>`
}

const work = mkdtempSync(join(tmpdir(), 'lobby-art-'))
try {
  const svg = join(work, 'lobby.svg')
  const png = join(work, 'lobby.png')
  writeFileSync(svg, scene())
  execFileSync('rsvg-convert', ['--width', String(WIDTH), '--height', String(HEIGHT), '--output', png, svg])
  execFileSync('cwebp', ['-quiet', '-q', '72', '-m', '6', '-sharp_yuv', png, '-o', OUTPUT])
  console.log(`${OUTPUT}: ${statSync(OUTPUT).size} bytes`)
} finally {
  rmSync(work, { recursive: true, force: true })
}
