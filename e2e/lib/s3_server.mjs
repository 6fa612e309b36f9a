// A local S3-compatible server (s3rver) for tests of the service's bucket storage.
// Usage: node s3_server.mjs <data dir> <bucket> <request log>
// Prints {"port": n} once listening. s3rver checks only the form of V4 signatures, so every
// request's AWS Signature V4 is verified here against the s3rver account's secret, and one JSON
// line per request (method, path, signed) is appended to the request log.
import { createHash, createHmac } from 'node:crypto'
import { appendFileSync } from 'node:fs'
import { createServer } from 'node:http'
import S3rver from 's3rver'

export const S3_ACCESS_KEY = 'S3RVER'
export const S3_SECRET_KEY = 'S3RVER'

const hmac = (key, text) => createHmac('sha256', key).update(text).digest()
const sha256 = (text) => createHash('sha256').update(text).digest('hex')
const encode = (text) =>
  encodeURIComponent(text).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`)

/** Whether the request carries a valid AWS Signature V4 made with the s3rver secret. */
export function verifySignature(req) {
  const auth = req.headers.authorization ?? ''
  const match = /^AWS4-HMAC-SHA256 Credential=([^/]+)\/(\d{8})\/([^/]+)\/s3\/aws4_request, ?SignedHeaders=([^,]+), ?Signature=([0-9a-f]{64})$/.exec(auth)
  const amzDate = req.headers['x-amz-date']
  const payloadHash = req.headers['x-amz-content-sha256']
  if (!match || !amzDate || !payloadHash || match[1] !== S3_ACCESS_KEY) return false
  const [, , day, region, signedHeaders, signature] = match
  const names = signedHeaders.split(';')
  if (!names.includes('host') || !names.includes('x-amz-date') || !names.includes('x-amz-content-sha256')) return false
  const url = new URL(req.url, 'http://placeholder')
  const query = [...url.searchParams.entries()]
    .map(([k, v]) => `${encode(k)}=${encode(v)}`)
    .sort()
    .join('&')
  const headers = names.map((name) => `${name}:${String(req.headers[name] ?? '').trim().replace(/\s+/g, ' ')}\n`).join('')
  const canonical = [req.method, url.pathname, query, headers, signedHeaders, payloadHash].join('\n')
  const scope = `${day}/${region}/s3/aws4_request`
  const toSign = ['AWS4-HMAC-SHA256', amzDate, scope, sha256(canonical)].join('\n')
  const key = ['aws4_request'].reduce(
    (k, part) => hmac(k, part),
    hmac(hmac(hmac(`AWS4${S3_SECRET_KEY}`, day), region), 's3'),
  )
  return hmac(key, toSign).toString('hex') === signature
}

/** Starts s3rver with one bucket on a free loopback port; answers the HTTP server. */
export async function startS3Server({ directory, bucket, requestLog }) {
  const s3 = new S3rver({ directory, silent: true, configureBuckets: [{ name: bucket }] })
  await s3.configureBuckets()
  const handle = s3.getMiddleware()
  const server = createServer((req, res) => {
    const signed = verifySignature(req)
    if (requestLog) appendFileSync(requestLog, JSON.stringify({ method: req.method, path: req.url, signed }) + '\n')
    if (!signed) {
      res.writeHead(403, { 'content-type': 'application/xml' })
      res.end('<Error><Code>SignatureDoesNotMatch</Code></Error>')
      return
    }
    handle(req, res)
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  return server
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [directory, bucket, requestLog] = process.argv.slice(2)
  const server = await startS3Server({ directory, bucket, requestLog })
  console.log(JSON.stringify({ port: server.address().port }))
  process.on('SIGTERM', () => server.close(() => process.exit(0)))
}
