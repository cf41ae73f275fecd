// The pages of `mqdump --html` in headless Chromium, driven by puppeteer-core:
//   node page_test.js MQDUMP WORK WORKED_EXAMPLE.mq MQSYNTH HETRO.mq MQEDIT
// WORK holds the fixtures of make_fixtures.cpp (steady.mq, pyramid.mq,
// largest.mq). Each check prints a line; the exit status is 1 when any fails.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');

const [mqdump, work, worked, mqsynth, hetro, mqedit] = process.argv.slice(2).map(function (p) { return path.resolve(p); });
let failures = 0;

function check(ok, what, detail) {
  console.log((ok ? 'ok    ' : 'FAIL  ') + what + (detail !== undefined ? ': ' + detail : ''));
  if (!ok) failures++;
}

function writePage(mq, name, extra) {
  const out = path.join(work, name);
  if (fs.existsSync(out)) fs.unlinkSync(out);
  execFileSync(mqdump, ['--html', out].concat(extra || [], [mq]));
  return out;
}

async function launch() {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
    '--user-data-dir=' + fs.mkdtempSync(path.join(os.tmpdir(), 'mqdump-html-'))];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');   // Chromium refuses root otherwise
  return puppeteer.launch({ executablePath: process.env.CHROMIUM, headless: true, args: args,
    defaultViewport: { width: 1400, height: 800 } });
}

// Opens a page, recording console errors, page errors and every request
// other than the page's own file; resolves once the page is drawn.
async function open(browser, file) {
  const page = await browser.newPage();
  const seen = { errors: [], requests: [] };
  const url = 'file://' + file;
  page.on('console', function (m) { if (m.type() === 'error' || m.type() === 'warn') seen.errors.push(m.text()); });
  page.on('pageerror', function (e) { seen.errors.push(String(e)); });
  page.on('request', function (r) { if (r.url() !== url) seen.requests.push(r.url()); });
  const began = Date.now();
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector('body[data-ready="1"]', { timeout: 60000 });
  seen.loadMs = Date.now() - began;
  return { page: page, seen: seen };
}

async function hoverText(page, t, f) {
  const p = await page.evaluate(function (t, f) { return window.mqPage.pixelOf(t, f); }, t, f);
  await page.mouse.move(p.x, p.y);
  return page.$eval('#hover', function (e) { return e.textContent; });
}

function xLabels(page) {
  return page.$$eval('#xaxis span', function (s) { return s.map(function (e) { return e.textContent; }); });
}

function yLabels(page) {
  return page.$$eval('#yaxis span', function (s) { return s.map(function (e) { return e.textContent; }); });
}

// The pixels of a PNG screenshot (8-bit RGB or RGBA, not interlaced).
function decodePng(buffer) {
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at), type = buffer.toString('ascii', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4);
      channels = body[9] === 6 ? 4 : body[9] === 2 ? 3 : 0;
      if (body[8] !== 8 || channels === 0 || body[12] !== 0) throw new Error('unexpected PNG layout');
    } else if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels, pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = v & 255;
    }
  }
  return { width: width, height: height, luminance: function (x, y) {
    const i = (y * width + x) * channels;
    return 0.299 * pixels[i] + 0.587 * pixels[i + 1] + 0.114 * pixels[i + 2];
  } };
}

// Frequency by zero crossings and the RMS level of the middle half of samples.
function measure(samples, rate) {
  const a = Math.floor(samples.length / 4), b = Math.floor(samples.length * 3 / 4);
  let crossings = 0, first = -1, last = -1, sum = 0;
  for (let n = a; n < b; n++) {
    sum += samples[n] * samples[n];
    if (samples[n - 1] < 0 && samples[n] >= 0) {
      const at = n - 1 + samples[n - 1] / (samples[n - 1] - samples[n]);
      if (first < 0) first = at; else crossings++;
      last = at;
    }
  }
  return { freq: crossings / ((last - first) / rate), rms: Math.sqrt(sum / (b - a)) };
}

// The magnitude of the component at freq in samples, as an amplitude.
function component(samples, rate, freq) {
  let re = 0, im = 0;
  for (let n = 0; n < samples.length; n++) {
    re += samples[n] * Math.cos(2 * Math.PI * freq * n / rate);
    im += samples[n] * Math.sin(2 * Math.PI * freq * n / rate);
  }
  return 2 * Math.hypot(re, im) / samples.length;
}

async function workedExample(browser) {
  const { page, seen } = await open(browser, writePage(worked, 'worked.html'));
  check(seen.errors.length === 0, 'worked example: no console error', seen.errors.join(' | '));
  check(seen.requests.length === 0, 'worked example: no request beyond the page', seen.requests.join(' '));
  // Record 1, peak 1 of the worked example: 100 Hz, amplitude 0.5 (maxamp
  // 0.875: -4.9 dB; -6.0 dB re amplitude 1), phase 0.25, track 1; peak 4:
  // 300 Hz, track 3.
  let text = await hoverText(page, 0.01, 100);
  check(/record 1 +peak 1 +track 1 /.test(text) && /100\.00 Hz/.test(text) &&
    / -4\.9 dB re maxamp, -6\.0 dB re amplitude 1 \(amp 0\.500000\)/.test(text) &&
    /phase 0\.250/.test(text), 'hovering record 1 peak 1 shows it', text);
  text = await hoverText(page, 0.01, 300);
  check(/record 1 +peak 4 +track 3 /.test(text) && /300\.00 Hz/.test(text), 'hovering record 1 peak 4 shows it', text);
  const panel = await page.$eval('#panel', function (e) { return e.textContent; });
  check(/frame_period0\.01/.test(panel) && /tracks4/.test(panel) && /say \\"hi\\"/.test(panel),
    'the panel shows the header and the --stats figures', panel.replace(/\s+/g, ' ').slice(0, 160));
  await page.close();
}

async function steady(browser) {
  const { page, seen } = await open(browser, writePage(path.join(work, 'steady.mq'), 'steady.html'));
  check(seen.errors.length === 0 && seen.requests.length === 0, 'steady: no error, no request',
    seen.errors.concat(seen.requests).join(' | '));

  // Axes: 0 to 1 s across; '+' twice zooms time about the middle, to 0.375 to 0.625 s.
  const before = (await xLabels(page)).map(Number);
  check(before[0] === 0 && before[before.length - 1] === 1, 'time labels span 0 to 1 s', before.join(' '));
  await page.keyboard.press('+');
  await page.keyboard.press('+');
  const after = await xLabels(page);
  const values = after.map(Number);
  check(values.length >= 3 && values[0] >= 0.375 - 1e-9 && values[values.length - 1] <= 0.625 + 1e-9 &&
    after.every(function (s) { return /^0\.\d\d\d?$/.test(s); }), 'zooming in twice labels 0.375 to 0.625 s finer',
    after.join(' '));
  await page.keyboard.press('0');
  check((await xLabels(page)).map(Number).join(' ') === before.join(' '), '0 gives back the whole view');
  const linear = await yLabels(page);
  await page.keyboard.press('l');
  const log = await yLabels(page);
  check(log.join(' ') === '20 50 100 200 500 1000', 'logarithmic frequency labels', linear.join(' ') + ' / ' + log.join(' '));
  await page.keyboard.press('l');

  // Dark pixels along the tracks, light ones between and away from them.
  const shot = decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
  const at = async function (t, f) { return page.evaluate(function (t, f) { return window.mqPage.pixelOf(t, f); }, t, f); };
  let darkOn = 0, lightOff = 0, samples = 0;
  for (let t = 0.1; t <= 0.9; t += 0.1) {
    const on = await at(t, 440), off = await at(t, 1000), high = await at(t, 200);
    let darkest = 255;
    for (let dy = -1; dy <= 1; dy++) darkest = Math.min(darkest, shot.luminance(Math.round(on.x), Math.round(on.y) + dy));
    if (darkest < 100) darkOn++;
    if (shot.luminance(Math.round(off.x), Math.round(off.y)) > 200 &&
        shot.luminance(Math.round(high.x), Math.round(high.y)) > 200) lightOff++;
    samples++;
  }
  check(darkOn === samples && lightOff === samples, 'the screenshot is dark on the 440 Hz track and light off the tracks',
    darkOn + '/' + samples + ' dark, ' + lightOff + '/' + samples + ' light');

  // Selecting the 440 Hz track and rendering what space plays, offline.
  const p = await at(0.5, 440);
  await page.mouse.click(p.x, p.y);
  const selected = await page.evaluate(function () { return Array.from(window.mqPage.state.selected); });
  check(selected.join() === '1', 'clicking the 440 Hz track selects track 1', selected.join());
  const q = await at(0.5, 1500);
  await page.keyboard.down('Shift');
  await page.mouse.click(q.x, q.y);
  await page.keyboard.up('Shift');
  const two = await page.evaluate(function () { return Array.from(window.mqPage.state.selected).sort(); });
  check(two.join() === '1,2', 'shift-click adds track 2', two.join());
  await page.mouse.click(p.x, p.y);
  const sound = await page.evaluate(function () { return window.mqPage.renderOffline(); });
  const m = measure(sound.samples, sound.rate);
  check(sound.rate === 44100 && sound.gain === 1, 'the sound is at the header srate, unscaled', sound.rate + ' Hz, gain ' + sound.gain);
  check(Math.abs(m.freq - 440) < 0.5, 'the selected track sounds at 440 Hz', m.freq.toFixed(3));
  check(Math.abs(m.rms - 0.25 / Math.SQRT2) < 0.002, 'at its amplitude 0.25 (RMS 0.177)', m.rms.toFixed(4));
  const middle = sound.samples.slice(Math.floor(sound.samples.length / 4), Math.floor(sound.samples.length * 3 / 4));
  check(component(middle, sound.rate, 1500) < 0.001, 'the other track is not heard', component(middle, sound.rate, 1500));
  check(Math.abs(sound.samples.length - 44100) < 2, 'one second of sound for records 0 to 100', sound.samples.length);

  // Mute and solo: the sound of every track (nothing selected) loses the
  // muted 1500 Hz track, and with it soloed holds that track alone.
  const levels = async function () {
    const r = await page.evaluate(function () { return window.mqPage.renderOffline(); });
    const mid = r.samples.slice(Math.floor(r.samples.length / 4), Math.floor(r.samples.length * 3 / 4));
    return [component(mid, r.rate, 440), component(mid, r.rate, 1500)].map(function (v) { return v.toFixed(3); }).join(' ');
  };
  const key = async function (k) { await page.keyboard.press(k); };
  await key('Escape');
  const both = await levels();
  await page.mouse.click(q.x, q.y);
  await key('m');
  await key('Escape');
  const muted = await levels();
  await page.mouse.click(q.x, q.y);
  await key('m');
  await key('s');
  await key('Escape');
  const solo = await levels();
  await page.mouse.click(q.x, q.y);
  await key('s');
  await key('Escape');
  const again = await levels();
  check(both === '0.250 0.050' && muted === '0.250 0.000' && solo === '0.000 0.050' && again === both,
    'mute takes a track out of the sound, solo leaves it alone in it', [both, muted, solo, again].join(' / '));
  await page.mouse.click(p.x, p.y);

  // A loop plays the time range again and again.
  await page.keyboard.press('Escape');
  const ax = await page.evaluate(function () {
    const r = document.getElementById('xaxis').getBoundingClientRect();
    return { y: r.top + 8, a: window.mqPage.pixelOf(0.2, 0).x, b: window.mqPage.pixelOf(0.3, 0).x };
  });
  await page.mouse.move(ax.a, ax.y);
  await page.mouse.down();
  await page.mouse.move(ax.b, ax.y, { steps: 3 });
  await page.mouse.up();
  await page.keyboard.press('o');
  await page.keyboard.press(' ');
  await new Promise(function (r) { setTimeout(r, 500); });
  const looping = await page.evaluate(function () {
    const p = window.mqPage.state.playing;
    return p ? { queued: p.next - p.began, cursor: p.cursor } : null;
  });
  await page.keyboard.press(' ');
  await page.keyboard.press('o');
  await page.keyboard.press('Escape');
  check(looping && looping.queued > 0.5 && looping.cursor >= 0.2 && looping.cursor <= 0.3,
    'O loops the 0.1 s time range: more than 0.5 s queued, the cursor inside the range',
    looping ? looping.queued.toFixed(2) + ' s queued, cursor at ' + looping.cursor.toFixed(3) : 'not playing');
  await page.mouse.click(p.x, p.y);

  // Space plays and space again stops.
  await page.keyboard.press(' ');
  const playing = await page.evaluate(function () { return !!window.mqPage.state.playing; });
  await page.keyboard.press(' ');
  const stopped = await page.evaluate(function () { return !window.mqPage.state.playing; });
  check(playing && stopped, 'space plays, and space again stops');
  check(seen.errors.length === 0, 'steady: still no console error', seen.errors.join(' | '));
  await page.close();
}

// --sound: the sound's spectrogram beneath the tracks, dark at its 1000 Hz
// sine where no track is, light away from it; U hides it.
async function underlay(browser) {
  const { page, seen } = await open(browser, writePage(path.join(work, 'steady.mq'), 'steady_sound.html',
    ['--sound', path.join(work, 'steady.wav')]));
  const lum = async function () {
    const shot = decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
    const at = async function (t, f) {
      const p = await page.evaluate(function (t, f) { return window.mqPage.pixelOf(t, f); }, t, f);
      return shot.luminance(Math.round(p.x), Math.round(p.y));
    };
    return [await at(0.45, 1010), await at(0.45, 700), await at(0.25, 1010)];   // off the grid lines
  };
  const shown = await lum();
  await page.keyboard.press('u');
  const hidden = await lum();
  const note = await page.$eval('#note', function (e) { return e.textContent; });
  check(shown[0] < 150 && shown[2] < 150 && shown[1] > 230 && hidden[0] > 230 && /spectrogram \(1\.00 s at 44100 Hz/.test(note),
    'the underlay is dark at the sound\'s 1000 Hz, light away from it, and U hides it',
    'shown ' + shown.map(Math.round).join(' ') + ', hidden ' + hidden.map(Math.round).join(' ') + '; ' + note.slice(-90));
  check(seen.errors.length === 0 && seen.requests.length === 0, 'underlay: no error, no request',
    seen.errors.concat(seen.requests).join(' | '));
  await page.close();
}

// --sound holds the sound itself where it fits: A switches between the
// tracks and the source, the source's samples (as 16-bit samples) taking
// over at the same place; while playing, the switch is at once and both
// begin together.
async function abListening(browser) {
  const { page, seen } = await open(browser, writePage(path.join(work, 'steady.mq'), 'steady_ab.html',
    ['--sound', path.join(work, 'steady.wav')]));
  const wav = wavSamples(path.join(work, 'steady.wav'));
  const held = await page.evaluate(function () {
    const X = window.mqPage.state.source;
    return X ? { rate: X.rate, step: X.step, start: X.start, n: X.samples.length } : null;
  });
  check(held && held.rate === 44100 && held.step === 1 && held.start === 0 && held.n === wav.length,
    'the page holds the sound itself, every sample at 44100 Hz', JSON.stringify(held));
  const note = await page.$eval('#note', function (e) { return e.textContent; });
  const shown = await page.$eval('#source-control', function (e) { return !e.hidden; });
  check(/The sound itself: 1\.00 s as 16-bit samples at 44100 Hz; A hears it/.test(note) && shown,
    'the note names the sound held and the toolbar its key', note.slice(-120));
  const tracks = await page.evaluate(function () { return window.mqPage.renderOffline(); });
  const ab = await page.evaluate(function () { return window.mqPage.renderSwitched(0.5); });
  const cut = Math.round(0.5 * ab.rate);
  let before = 0, after = 0;
  for (let n = 0; n < ab.samples.length; n++) {
    if (n < cut - 1) before = Math.max(before, Math.abs(ab.samples[n] - tracks.samples[n]));
    else if (n > cut) after = Math.max(after, Math.abs(ab.samples[n] - (wav[n + Math.round(ab.start * ab.rate)] || 0)));
  }
  check(ab.samples.length === tracks.samples.length && before < 1e-6 && after <= 1 / 65536 + 1e-6,
    'switched at 0.5 s: the tracks before, the sound\'s own samples at the same place after (within 16-bit rounding)',
    'largest differences ' + before + ' before, ' + after + ' after');
  await page.keyboard.press(' ');
  await new Promise(function (r) { setTimeout(r, 250); });
  const first = await page.evaluate(function () { return window.mqPage.playPosition(); });
  await page.keyboard.press('a');
  await new Promise(function (r) { setTimeout(r, 100); });
  const second = await page.evaluate(function () { return window.mqPage.playPosition(); });
  const text = await page.$eval('#playing', function (e) { return e.textContent; });
  await page.keyboard.press('a');
  await new Promise(function (r) { setTimeout(r, 100); });
  const third = await page.evaluate(function () { return window.mqPage.playPosition(); });
  await page.keyboard.press(' ');
  check(first && second && third && !first.source && first.tracksGain === 1 && first.sourceGain === 0 &&
    second.source && second.tracksGain === 0 && second.sourceGain === 1 && !third.source && third.tracksGain === 1 &&
    first.sourceBegan === first.began && second.began === first.began && second.tracks > first.tracks &&
    /playing 1\.00 s of the source; space stops, A switches/.test(text),
    'A while playing switches to the source and back, the source begun with the tracks',
    JSON.stringify([first, second, third]) + ' ' + text);
  check(seen.errors.length === 0 && seen.requests.length === 0, 'A/B: no error, no request',
    seen.errors.concat(seen.requests).join(' | '));
  await page.close();
}

// x less the nearest multiple of the double 2 pi, ties to the even one, in
// exact integer arithmetic (std::remainder's result, which a double holds).
function exactRemainderTwoPi(x) {
  const E = 1100n;
  const scaled = function (v) {   // v * 2^E as a BigInt
    const f = new Float64Array([v]), bits = new BigUint64Array(f.buffer)[0];
    const negative = bits >> 63n, exp = (bits >> 52n) & 0x7ffn, mant = bits & ((1n << 52n) - 1n);
    const m = exp === 0n ? mant : mant | (1n << 52n), e = (exp === 0n ? -1074n : exp - 1075n) + E;
    const big = m << e;
    return negative ? -big : big;
  };
  const X = scaled(x), Y = scaled(2 * Math.PI);
  let n = X / Y, r = X - n * Y;
  const twice = 2n * (r < 0n ? -r : r);
  if (twice > Y || (twice === Y && (n & 1n) !== 0n)) { r += r < 0n ? Y : -Y; }
  if (r === 0n) return x < 0 ? -0 : 0;
  const a = r < 0n ? -r : r, b = BigInt(a.toString(2).length), top = b > 53n ? b - 53n : 0n;
  const value = Number(a >> top) * Math.pow(2, Number(top - E));
  return r < 0n ? -value : value;
}

// The page's 2 pi remainder of the phases mqedit reduces: the same to the
// bit as std::remainder on the quick path's edges and beyond it.
async function phaseRemainders(browser) {
  const { page } = await open(browser, writePage(hetro, 'hetro_remainder.html'));
  const xs = [0.5, -0.5, Math.PI, -Math.PI, 3 * Math.PI, -3 * Math.PI, Math.PI * (1 - Math.pow(2, -31)), 7.0e5 * Math.PI,
    (2 * 123457 + 1) * Math.PI, 268435455.9, 268435456, -268435456.5, 1e10, -3.3e15, 1e20, 2.5e100, -1e300, 1.7e308,
    Math.pow(2, 60) * 2 * Math.PI, Math.pow(2, 40) * Math.PI];
  for (let i = 0; i < 40; i++) xs.push((2 * (1000003 * i + 7) + 1) * Math.PI, Math.pow(10, 8 + i / 2) * (i % 2 ? -1 : 1));
  const got = await page.evaluate(function (xs) { return xs.map(function (x) { return window.mqPage.remainderTwoPi(x); }); }, xs);
  const differ = xs.filter(function (x, i) { return !Object.is(got[i], exactRemainderTwoPi(x)); });
  check(differ.length === 0, 'the page\'s 2 pi remainder is the exact one for ' + xs.length + ' phases near pi and beyond 2^28',
    differ.slice(0, 5).map(function (x) { return x + ': ' + got[xs.indexOf(x)] + ' against ' + exactRemainderTwoPi(x); }).join('; '));
  await page.close();
}

// The float samples of a WAV file as mqsynth writes it.
function wavSamples(file) {
  const b = fs.readFileSync(file);
  for (let at = 12; at + 8 <= b.length;) {
    const id = b.toString('ascii', at, at + 4), size = b.readUInt32LE(at + 4);
    if (id === 'data') {
      const out = new Float32Array(size / 4);
      for (let i = 0; i < out.length; i++) out[i] = b.readFloatLE(at + 8 + 4 * i);
      return out;
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(file + ': no data chunk');
}

// Every track of a real hetro analysis, as space plays it with nothing
// selected, against mqsynth --no-phase: sample for sample.
async function sameSoundAsMqsynth(browser) {
  const wav = path.join(work, 'hetro_tone.wav');
  if (fs.existsSync(wav)) fs.unlinkSync(wav);
  execFileSync(mqsynth, ['--no-phase', hetro, wav]);
  const reference = wavSamples(wav);
  const { page } = await open(browser, writePage(hetro, 'hetro_tone.html'));
  const sound = await page.evaluate(function () { return window.mqPage.renderOffline(); });
  let worst = 0, peak = 0;
  for (let n = 0; n < reference.length; n++) {
    worst = Math.max(worst, Math.abs(sound.samples[n] / sound.gain - reference[n]));
    peak = Math.max(peak, Math.abs(reference[n]));
  }
  check(sound.samples.length === reference.length && worst < 1e-5 * Math.max(1, peak),
    'the sound of the whole view is mqsynth --no-phase\'s', sound.samples.length + ' and ' + reference.length +
    ' samples, largest difference ' + worst + ' at a peak of ' + peak);
  // The WAV the page saves is that sound, at the file's amplitudes.
  const dir = fs.mkdtempSync(path.join(work, 'downloads-'));
  const cdp = await page.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  await page.click('#wav');
  const saved = path.join(dir, 'hetro_tone.heard.wav');
  for (let i = 0; i < 50 && !fs.existsSync(saved); i++) await new Promise(function (r) { setTimeout(r, 100); });
  const heard = fs.existsSync(saved) ? wavSamples(saved) : new Float32Array(0);
  let far = 0;
  for (let n = 0; n < reference.length && heard.length === reference.length; n++) far = Math.max(far, Math.abs(heard[n] - reference[n]));
  check(heard.length === reference.length && far < 1e-5 * Math.max(1, peak), 'save WAV writes mqsynth --no-phase\'s samples',
    heard.length + ' samples, largest difference ' + far);
  await page.close();
}

// The rows of mqdump --csv as peaks grouped by track, in record order.
function csvTracks(mq) {
  const lines = execFileSync(mqdump, ['--csv', mq]).toString().trim().split('\n').slice(1);
  const tracks = new Map();
  for (const line of lines) {
    const f = line.split(',');
    const peak = { k: Number(f[0]), freq: Number(f[3]), track: Number(f[6]), t: Number(f[7]) };
    if (!tracks.has(peak.track)) tracks.set(peak.track, []);
    tracks.get(peak.track).push(peak);
  }
  return tracks;
}

// A segment and a rectangle, in seconds and hertz: do they meet?
function meets(a, b, box) {
  let u0 = 0, u1 = 1;
  const sides = [[a.t - b.t, a.t - box.t0], [b.t - a.t, box.t1 - a.t], [a.freq - b.freq, a.freq - box.f0], [b.freq - a.freq, box.f1 - a.freq]];
  for (const [p, q] of sides) {
    if (p === 0) { if (q < 0) return false; continue; }
    const u = q / p;
    if (p < 0) { if (u > u1) return false; u0 = Math.max(u0, u); } else { if (u < u0) return false; u1 = Math.min(u1, u); }
  }
  return true;
}

function sorted(set) {
  return Array.from(set).sort(function (a, b) { return a - b; }).join(',');
}

// Selection by region on the hetro analysis, against what --csv shows: a
// Ctrl-dragged box picks the tracks with a peak in it or a link across it,
// Shift adds and Alt takes away; a drag along the time axis picks the
// tracks with a link over some of its times.
async function regions(browser) {
  const tracks = csvTracks(hetro);
  const { page, seen } = await open(browser, path.join(work, 'hetro_tone.html'));
  await page.evaluate(function () { window.mqPage.setView({ t0: 0, t1: 0.03, f0: 150, f1: 500 }); });
  const drag = async function (a, b, keys) {
    const p = await page.evaluate(function (t, f) { return window.mqPage.pixelOf(t, f); }, a[0], a[1]);
    const q = await page.evaluate(function (t, f) { return window.mqPage.pixelOf(t, f); }, b[0], b[1]);
    for (const k of keys) await page.keyboard.down(k);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await page.mouse.move((p.x + q.x) / 2, (p.y + q.y) / 2);
    await page.mouse.move(q.x, q.y);
    await page.mouse.up();
    for (const k of keys) await page.keyboard.up(k);
    return page.evaluate(function () {
      const S = window.mqPage.state;
      return { box: S.lastBox, range: S.range, selected: Array.from(S.selected), view: S.view };
    });
  };
  const through = function (box) {
    const found = new Set();
    for (const [track, peaks] of tracks) {
      for (let i = 0; i < peaks.length; i++) {
        const a = peaks[i], b = peaks[i + 1];
        const inside = a.t >= box.t0 && a.t <= box.t1 && a.freq >= box.f0 && a.freq <= box.f1;
        if (inside || (b && b.k === a.k + 1 && meets(a, b, box))) found.add(track);
      }
    }
    return found;
  };
  let got = await drag([0.003, 212], [0.008, 190], ['Control']);
  const first = through(got.box);
  check(first.size >= 2 && sorted(got.selected) === sorted(first) && got.view.t1 === 0.03,
    'a Ctrl-dragged box selects the tracks --csv shows through it, and zooms nothing', sorted(got.selected) + ' / ' + sorted(first));
  got = await drag([0.012, 450], [0.016, 420], ['Control', 'Shift']);
  const added = new Set(Array.from(first).concat(Array.from(through(got.box))));
  check(sorted(got.selected) === sorted(added) && added.size > first.size, 'with Shift it adds', sorted(got.selected));
  got = await drag([0.003, 212], [0.0045, 200], ['Control', 'Alt']);
  const taken = Array.from(added).filter(function (t) { return !through(got.box).has(t); });
  check(sorted(got.selected) === sorted(taken) && taken.length < added.size, 'with Alt it takes away', sorted(got.selected));
  // Along the time axis.
  const axis = await page.evaluate(function () {
    const r = document.getElementById('xaxis').getBoundingClientRect();
    return { y: r.top + 8 };
  });
  const xOfT = async function (t) { return (await page.evaluate(function (t) { return window.mqPage.pixelOf(t, 200); }, t)).x; };
  const xa = await xOfT(0.004), xb = await xOfT(0.0062);
  await page.mouse.move(xa, axis.y);
  await page.mouse.down();
  await page.mouse.move(xb, axis.y);
  await page.mouse.up();
  const timed = await page.evaluate(function () {
    const S = window.mqPage.state;
    return { range: S.range, selected: Array.from(S.selected), play: window.mqPage.playRange() };
  });
  const sounding = new Set();
  for (const [track, peaks] of tracks) {
    for (let i = 0; i + 1 < peaks.length; i++) {
      if (peaks[i + 1].k === peaks[i].k + 1 && peaks[i].t <= timed.range.t1 && peaks[i + 1].t >= timed.range.t0) sounding.add(track);
    }
  }
  check(timed.range && sorted(timed.selected) === sorted(sounding) && sounding.size >= 2,
    'a time range selects the tracks --csv shows sounding in it', sorted(timed.selected) + ' / ' + sorted(sounding));
  const within = [];
  for (const peaks of tracks.values()) for (const q of peaks) if (q.t >= timed.range.t0 && q.t <= timed.range.t1) within.push(q.k);
  const want = Math.min.apply(null, within) + ':' + Math.max.apply(null, within);
  check(timed.play.join(':') === want, 'space then plays the records of the range', timed.play.join(':') + ' / ' + want);
  check(seen.errors.length === 0, 'regions: no console error', seen.errors.join(' | '));
  await page.close();
}

// Edits on the hetro analysis: delete a track, transpose one by a fifth
// and turn it down; the saved edit file, applied by mqedit, gives a sound
// file holding the peaks the page shows; undo gives the page's data back
// as it was and redo the edits again.
async function edits(browser) {
  const { page, seen } = await open(browser, path.join(work, 'hetro_tone.html'));
  const dir = fs.mkdtempSync(path.join(work, 'downloads-'));
  const cdp = await page.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  const snapshot = function () {
    return page.evaluate(function () {
      const P = window.mqPage.state.peaks;
      return JSON.stringify([P.freq, P.amp, P.next, P.level, P.gone].map(function (a) { return Array.from(a); }));
    });
  };
  const energy = function () {
    return page.evaluate(function () {
      const r = window.mqPage.render();
      let sum = 0;
      for (const v of r.samples) sum += v * v;
      return sum;
    });
  };
  const clickTrack = async function (t, f) {
    const p = await page.evaluate(function (t, f) { return window.mqPage.pixelOf(t, f); }, t, f);
    await page.mouse.click(p.x, p.y);
  };
  const original = await snapshot(), heard = await energy();
  await clickTrack(0.1, 440);
  await page.keyboard.press('Delete');
  await clickTrack(0.1, 660);
  await page.$eval('#cents', function (e) { e.value = '700'; });
  await page.$eval('#db', function (e) { e.value = '-6'; });
  await page.keyboard.press('t');
  await page.keyboard.press('g');
  const edited = await snapshot(), heardEdited = await energy();
  const text = await page.evaluate(function () { return window.mqPage.editFileText(); });
  const command = await page.$eval('#command', function (e) { return e.textContent; });
  check(edited !== original && heardEdited < heard * 0.9, 'an edit is drawn and heard at once',
    'energy ' + heard.toFixed(1) + ' to ' + heardEdited.toFixed(1));
  check(/"drop-tracks": "2"/.test(text) && /"transpose": 700,\s*"tracks": "3"/.test(text) && /"gain": -6,\s*"tracks": "3"/.test(text) &&
    /mqedit --edits hetro_tone\.edits\.json \S*hetro_tone\.mq hetro_tone\.edited\.mq/.test(command),
    'the edit file holds the steps, and the command to apply it is shown', text.replace(/\s+/g, ' ') + ' / ' + command);
  await page.click('#save');
  const saved = path.join(dir, 'hetro_tone.edits.json');
  for (let i = 0; i < 50 && !fs.existsSync(saved); i++) await new Promise(function (r) { setTimeout(r, 100); });
  const file = fs.existsSync(saved) ? fs.readFileSync(saved, 'utf8') : '';
  check(file === text, 'save edits downloads the edit file', file.length + ' bytes');
  const out = path.join(work, 'hetro_tone.edited.mq');
  if (fs.existsSync(out)) fs.unlinkSync(out);
  execFileSync(mqedit, ['--edits', saved, hetro, out]);
  const verdict = execFileSync(mqdump, ['--check', out]).toString();
  await page.click('#savemq');
  const savedMqFile = path.join(dir, 'hetro_tone.edited.mq');
  for (let i = 0; i < 50 && !fs.existsSync(savedMqFile); i++) await new Promise(function (r) { setTimeout(r, 100); });
  const mqBytes = fs.existsSync(savedMqFile) ? fs.readFileSync(savedMqFile) : Buffer.alloc(0);
  check(mqBytes.equals(fs.readFileSync(out)), 'save MQ downloads the file mqedit --edits writes', mqBytes.length + ' bytes');
  const shown = await page.evaluate(function () {
    const P = window.mqPage.state.peaks, rows = [];
    for (let i = 0; i < P.amp.length; i++) if (!P.gone[i]) rows.push(P.record[i] + ' ' + P.freq[i] + ' ' + P.amp[i]);
    return rows.sort();
  });
  const written = execFileSync(mqdump, ['--csv', out]).toString().trim().split('\n').slice(1).map(function (line) {
    const f = line.split(',');
    return f[0] + ' ' + Math.fround(Number(f[3])) + ' ' + Math.fround(Number(f[2]));
  }).sort();
  const differ = written.filter(function (r, i) { return r !== shown[i]; });
  check(/: sound,/.test(verdict) && written.length === shown.length && differ.length === 0,
    'mqedit --edits writes a sound file of the peaks the page shows', verdict.trim() + '; ' + written.length + ' and ' +
    shown.length + ' peaks, ' + differ.length + ' differ' + (differ.length ? ': ' + differ[0] : ''));
  await page.keyboard.down('Control');
  for (let i = 0; i < 3; i++) await page.keyboard.press('z');
  const undone = await snapshot();
  for (let i = 0; i < 3; i++) await page.keyboard.press('y');
  await page.keyboard.up('Control');
  const redone = await snapshot();
  check(undone === original && redone === edited, 'undo gives the page\'s data back unchanged, redo the edits again');
  check(seen.errors.length === 0 && seen.requests.length === 0, 'edits: no error, no request',
    seen.errors.concat(seen.requests).join(' | '));
  await page.close();
}

// The MQ file the page writes from its edits, against mqedit --edits on the
// page's edit file: the same bytes, and mqdump --check calls it sound. Each
// case starts from the file as written (undo takes the edits back).
async function savedMq(browser, mq, html, cases) {
  const { page, seen } = await open(browser, writePage(mq, html));
  const clickTrack = async function (t, f) {
    const p = await page.evaluate(function (t, f) { return window.mqPage.pixelOf(t, f); }, t, f);
    await page.mouse.click(p.x, p.y);
  };
  const shown = await page.$eval('#savemq', function (e) { return !e.hidden; });
  check(shown, html + ': the page that holds every peak offers save MQ');
  for (const c of cases) {
    for (const step of c.steps) {
      await clickTrack(step.t, step.f);
      if (step.value !== undefined) await page.$eval(step.key === 't' ? '#cents' : '#db', function (e, v) { e.value = v; }, String(step.value));
      await page.keyboard.press(step.key);
    }
    const text = await page.evaluate(function () { return window.mqPage.editFileText(); });
    const bytes = Buffer.from(await page.evaluate(function () { return window.mqPage.editedMq(); }) || []);
    const edits = path.join(work, 'saved_mq.edits.json'), out = path.join(work, 'saved_mq.mq');
    fs.writeFileSync(edits, text);
    if (fs.existsSync(out)) fs.unlinkSync(out);
    execFileSync(mqedit, ['--edits', edits, mq, out]);
    const want = fs.readFileSync(out);
    let at = 0;
    while (at < want.length && at < bytes.length && want[at] === bytes[at]) at++;
    fs.writeFileSync(out, bytes);
    let verdict = '';
    try { verdict = execFileSync(mqdump, ['--check', out]).toString().trim(); } catch (e) { verdict = String(e.stdout); }
    check(bytes.equals(want) && /: sound,/.test(verdict), html + ': the saved MQ file is mqedit\'s, ' + c.name,
      bytes.length + ' and ' + want.length + ' bytes, first difference at ' + at + '; ' + verdict);
    await page.keyboard.down('Control');
    for (let i = 0; i < c.steps.length; i++) await page.keyboard.press('z');
    await page.keyboard.up('Control');
  }
  check(seen.errors.length === 0 && seen.requests.length === 0, html + ': save MQ: no error, no request',
    seen.errors.concat(seen.requests).join(' | '));
  await page.close();
}

async function pyramid(browser) {
  const file = writePage(path.join(work, 'pyramid.mq'), 'pyramid.html');
  const { page, seen } = await open(browser, file);
  check(seen.errors.length === 0 && seen.requests.length === 0, 'pyramid: no error, no request',
    seen.errors.concat(seen.requests).join(' | '));
  const note = await page.$eval('#note', function (e) { return e.textContent; });
  check(/399,800 links/.test(note) && /merged/.test(note) && /below -60 dB re maxamp left out/.test(note) &&
    /--frames/.test(note), 'the note says what is left out', note);
  const coarse = await page.evaluate(function () { return window.mqPage.state.level; });
  for (let i = 0; i < 8; i++) await page.keyboard.press('+');
  const fine = await page.evaluate(function () { return window.mqPage.state.level; });
  check(fine > coarse, 'zooming in draws a finer level', coarse + ' to ' + fine);
  const text = await hoverText(page, 10, 100 * (1 + 0.02 * Math.sin(1000 * 0.01)));
  check(/track 1 /.test(text) && /loudest 0\.0 dB re maxamp, -?[0-9.]+ dB re amplitude 1 /.test(text),
    'hovering the first harmonic names its track and its level against maxamp and amplitude 1', text);
  // The range the note gives holds the view, and a page of it holds every peak.
  const given = await page.evaluate(function () {
    const S = window.mqPage.state, code = document.getElementById('frames');
    return { text: code ? code.textContent : '', t0: S.view.t0, t1: S.view.t1 };
  });
  const m = /--frames (\d+):(\d+) /.exec(given.text);
  check(m && Number(m[1]) * 0.01 <= given.t0 && Number(m[2]) * 0.01 >= given.t1, 'the note gives a --frames range about the view',
    given.text + ' for ' + given.t0.toFixed(2) + ' to ' + given.t1.toFixed(2) + ' s');
  if (m) {
    const part = await open(browser, writePage(path.join(work, 'pyramid.mq'), 'pyramid_part.html', ['--frames', m[1] + ':' + m[2]]));
    const form = await part.page.evaluate(function () { return window.mqPage.state.data.form; });
    check(form === 'peaks', 'the page of that range holds every peak', form);
    const offered = [await page.$eval('#savemq', function (e) { return !e.hidden; }),
      await part.page.$eval('#savemq', function (e) { return !e.hidden; })];
    check(!offered[0] && !offered[1], 'save MQ is not offered on the merged steps, nor for a --frames range', offered.join(', '));
    await part.page.close();
  }
  // Edits on the merged steps: a deletion and a transposition drawn at
  // once, and undone to the steps as written.
  const steps = function () {
    return page.evaluate(function () {
      const L = window.mqPage.state.pyramid[window.mqPage.state.level];
      return JSON.stringify([L.hz, L.db, L.gone, L.level].map(function (a) { return Array.from(a); }));
    });
  };
  const written = await steps();
  const h1 = await page.evaluate(function () { return window.mqPage.pixelOf(10, 100 * (1 + 0.02 * Math.sin(10))); });
  await page.mouse.click(h1.x, h1.y);
  await page.keyboard.press('t');
  await page.keyboard.press('Delete');
  const changed = await steps();
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
  check(changed !== written && await steps() === written, 'pyramid: edits change the steps, undo gives them back');

  // Space on the whole view starts with a short piece and renders on while playing.
  await page.keyboard.press('0');
  await page.keyboard.press(' ');
  const pieces = await page.evaluate(function () {
    const p = window.mqPage.state.playing;
    return p ? p.sources.map(function (s) { return s.buffer.duration; }) : [];
  });
  await page.keyboard.press(' ');
  check(pieces.length >= 1 && pieces[0] <= 0.5 && pieces.length < 60, 'space plays the whole view in pieces',
    pieces.length + ' pieces queued at once, the first ' + (pieces[0] || 0).toFixed(3) + ' s');
  await page.close();
}

// The hover follows the view under a still pointer: after a key zoom the
// dot is where the pointer is and the status names the peak now under it.
// The key list opens on '?', and the note lies below the plot.
async function hoverAfterZoom(browser) {
  const { page, seen } = await open(browser, path.join(work, 'steady.html'));
  const before = await hoverText(page, 0.3, 440);
  await page.keyboard.press('+');
  const after = await page.$eval('#hover', function (e) { return e.textContent; });
  const dot = await page.evaluate(function () {
    const S = window.mqPage.state, r = document.getElementById('overlay').getBoundingClientRect();
    return { x: S.hovered.x + r.left, mouse: S.mouse.clientX };
  });
  check(/record 30 /.test(before) && /record 40 /.test(after) && Math.abs(dot.x - dot.mouse) < 1.5,
    'after + the hover is the peak under the pointer', before.slice(0, 30) + ' / ' + after.slice(0, 30) +
    ', dot at ' + dot.x.toFixed(1) + ', pointer at ' + dot.mouse);
  await page.keyboard.press('0');
  const whole = await page.$eval('#hover', function (e) { return e.textContent; });
  check(/record 30 /.test(whole), '0 gives back the peak under the pointer', whole.slice(0, 30));
  // Note names: the hover's nearest note, and N labelling the axis by notes.
  const a4 = await hoverText(page, 0.5, 440);
  const sharp = await page.evaluate(function () { return window.mqPage.noteText(445); });
  check(/440\.00 Hz A4 \+0 cents/.test(a4) && sharp === 'A4 +20 cents', 'the hover names the nearest note and cents',
    a4.slice(0, 60) + ' / 445 Hz: ' + sharp);
  await page.keyboard.press('n');
  const notes = await yLabels(page);
  await page.keyboard.press('n');
  check(notes.length >= 3 && notes.every(function (t) { return /^[A-G]#?\d$/.test(t); }) && notes.indexOf('C5') >= 0,
    'N labels the frequency axis by notes', notes.join(' '));
  await page.keyboard.press('?');
  const help = await page.$eval('#help', function (e) { return !e.hidden && /Ctrl-drag/.test(e.textContent); });
  await page.keyboard.press('Escape');
  const closed = await page.$eval('#help', function (e) { return e.hidden; });
  check(help && closed, '? shows the key list and Esc closes it');
  const below = await page.evaluate(function () {
    return document.getElementById('note').getBoundingClientRect().top >=
      document.getElementById('overlay').getBoundingClientRect().bottom;
  });
  check(below, 'the note lies below the plot');
  check(seen.errors.length === 0, 'hover: no console error', seen.errors.join(' | '));
  await page.close();
}

// Pages of no records, one record and no frame_period open, answer the
// pointer, the keys and space, and raise no error.
async function edges(browser) {
  for (const name of ['empty', 'one', 'untimed']) {
    const { page, seen } = await open(browser, writePage(path.join(work, name + '.mq'), name + '.html'));
    const r = await page.evaluate(function () {
      const b = document.getElementById('overlay').getBoundingClientRect();
      return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
    });
    await page.mouse.move(r.x, r.y);
    await page.mouse.click(r.x, r.y);
    for (const key of ['+', '-', ']', '[', 'ArrowLeft', 'ArrowUp', 'l', '0', ' ', ' ']) await page.keyboard.press(key);
    await page.mouse.wheel({ deltaY: -300 });
    const x = await xLabels(page);
    check(seen.errors.length === 0 && x.length > 0 && x.every(function (t) { return isFinite(Number(t)); }),
      name + ': opens and answers with no error', seen.errors.join(' | ') + ' labels ' + x.join(' '));
    if (name === 'untimed') {
      const axis = await page.$eval('#xname', function (e) { return e.textContent; });
      const said = await page.$eval('#playing', function (e) { return e.textContent; });
      check(/^record/.test(axis) && /no frame_period/.test(said), 'untimed: records across, nothing played', axis + ' / ' + said);
    }
    await page.close();
  }
}

async function largest(browser) {
  const mq = path.join(work, 'largest.mq');
  const file = writePage(mq, 'largest.html');
  const size = fs.statSync(file).size;
  check(size <= 16 * 1024 * 1024, 'the page of 20,000 records of 300 peaks stays within 16 MB', size + ' bytes');
  const { page, seen } = await open(browser, file);
  check(seen.errors.length === 0, 'largest: no console error', seen.errors.join(' | '));
  // A sanity bound only: bench/html_page.sh times the page against its 2 s.
  check(seen.loadMs < 20000, 'the largest page opens and draws (bound 20 s)', seen.loadMs + ' ms');
  await page.close();
  const whole = writePage(mq, 'largest_830.html', ['--frames', '0:830']);
  const second = await open(browser, whole);
  const form = await second.page.evaluate(function () { return window.mqPage.state.data.form; });
  check(form === 'peaks', '--frames 0:830 of it holds every peak', form + ', ' + fs.statSync(whole).size + ' bytes');
  await second.page.close();
}

// A page of 100,000 records whose finest level is 8 records a column: at a
// view of 0.5 s the steps miss peaks of the vibrato; given its MQ file, the
// page reads the view's records from it and draws every peak, each peak as
// --csv shows it (record, position, track, frequency, amplitude, link) and
// each linked peak on a drawn line.
async function everyPeakFromTheFile(browser) {
  const mq = path.join(work, 'vibrato.mq');
  const file = writePage(mq, 'vibrato.html');
  check(fs.statSync(file).size <= 16 * 1024 * 1024, 'the page of 100,000 records stays within 16 MB', fs.statSync(file).size + ' bytes');
  const { page, seen } = await open(browser, file);
  const finest = await page.evaluate(function () { const P = window.mqPage.state.pyramid; return P[P.length - 1].per; });
  const shown = await page.$eval('#file-control', function (e) { return !e.hidden; });
  await page.evaluate(function () {
    const W = window.mqPage.state.whole;
    window.mqPage.setView({ t0: 503.3, t1: 503.8, f0: W.f0, f1: W.f1 });
  });
  const rows = execFileSync(mqdump, ['--csv', '--frames', '50330:50380', mq]).toString().trim().split('\n').slice(1)
    .map(function (line) { return line.split(',').map(Number); });
  const linked = rows.filter(function (r) { return r[5] !== 0 && r[0] < 50380; });
  const lums = async function () {
    const shot = decodePng(Buffer.from(await page.screenshot({ type: 'png' })));
    const out = [];
    for (const r of linked) {
      const p = await page.evaluate(function (t, f) { return window.mqPage.pixelOf(t, f); }, r[0] * 0.01, r[3]);
      let darkest = 255;   // about the point, for the line's edges
      for (let dx = -1; dx <= 1; dx++) for (let dy = -1; dy <= 1; dy++) darkest = Math.min(darkest, shot.luminance(Math.round(p.x) + dx, Math.round(p.y) + dy));
      out.push(darkest);
    }
    return out;
  };
  const before = await lums();
  const input = await page.$('#mqfile');
  await input.uploadFile(mq);
  await page.waitForFunction(function () { return window.mqPage.detailPeaks(50330, 50380) !== null; }, { timeout: 20000 });
  const got = await page.evaluate(function () { return window.mqPage.detailPeaks(50330, 50380); });
  const differ = [];
  rows.forEach(function (r, i) {
    const g = got.peaks[i];
    if (!g || g[0] !== r[0] || g[1] !== r[1] || g[2] !== r[6] || g[3] !== Math.fround(r[3]) || g[4] !== Math.fround(r[2]) || g[5] !== r[5])
      differ.push(JSON.stringify(r) + ' / ' + JSON.stringify(g));
  });
  check(finest === 8 && shown && differ.length === 0 && got.peaks.length === rows.length && rows.length === 51 * 40,
    'given its MQ file, the page of 100,000 records holds every peak of records 50330 to 50380 (one of them reached by two links) as --csv shows them',
    'finest level ' + finest + ', ' + got.peaks.length + ' and ' + rows.length + ' peaks, read ' + got.ka + ' to ' + got.kb + '; ' + differ.slice(0, 3).join('; '));
  const after = await lums();
  const light = function (l) { return l.filter(function (v) { return v > 235; }).length; };
  const dark = after.filter(function (v) { return v < 200; }).length;
  check(light(before) > linked.length / 4 && dark === linked.length,
    'at a 0.5 s view the steps of 8 records miss peaks; drawn from the file, every linked peak lies on a line',
    light(before) + ' of ' + linked.length + ' peaks light before, ' + dark + ' dark after; ' + linked.filter(function (r, i) { return !(after[i] < 200); }).slice(0, 12).map(function (r) { return r[0] + '/' + r[1] + ' ' + r[3] + ' Hz ' + r[2] + ': ' + Math.round(after[linked.indexOf(r)]); }).join(', '));
  const note = await page.$eval('#note', function (e) { return e.textContent; });
  check(/this one: records \d+ to \d+ read/.test(note), 'the note says the view is read from the file', note.slice(-160));
  // A file that is not the page's is refused.
  await input.uploadFile(path.join(work, 'steady.mq'));
  await page.waitForFunction(function () { return /not the file of this page/.test(document.getElementById('playing').textContent); }, { timeout: 5000 });
  check(seen.errors.length === 0 && seen.requests.length === 0, 'every peak from the file: no error, no request',
    seen.errors.concat(seen.requests).join(' | '));
  await page.close();
}

(async function main() {
  const browser = await launch();
  try {
    await workedExample(browser);
    await steady(browser);
    await hoverAfterZoom(browser);
    await underlay(browser);
    await abListening(browser);
    await phaseRemainders(browser);
    await sameSoundAsMqsynth(browser);
    await regions(browser);
    await edits(browser);
    await savedMq(browser, hetro, 'hetro_saved.html', [
      { name: 'no edit', steps: [] },
      { name: 'a track deleted', steps: [{ t: 0.1, f: 440, key: 'Delete' }] },
      { name: 'a track kept', steps: [{ t: 0.1, f: 660, key: 'k' }] },
      { name: 'a track transposed', steps: [{ t: 0.1, f: 660, key: 't', value: 700 }] },
      { name: 'a track turned down', steps: [{ t: 0.1, f: 660, key: 'g', value: -6 }] },
    ]);
    // Births before the first record and deaths after the last, a birth at
    // the frequency of a kept peak, a track ended by its transposition past
    // half the sample rate (whose last peak would come back within it), two
    // gains on one track, the header's figures.
    await savedMq(browser, path.join(work, 'cut.mq'), 'cut.html', [
      { name: 'no edit, births and deaths added', steps: [] },
      { name: 'the quiet-ended track deleted', steps: [{ t: 0.02, f: 510, key: 'Delete' }] },
      { name: 'the loud-started track kept', steps: [{ t: 0.02, f: 12000, key: 'k' }] },
      { name: 'a track transposed past half the sample rate', steps: [{ t: 0.02, f: 12000, key: 't', value: 1200 }] },
      { name: 'a track turned down and up again, another up', steps: [{ t: 0.02, f: 3000, key: 'g', value: -6 },
        { t: 0.02, f: 3000, key: 'g', value: 3.5 }, { t: 0.02, f: 510, key: 'g', value: 2 }] },
      { name: 'transposed down, then deleted', steps: [{ t: 0.02, f: 3000, key: 't', value: -350 }, { t: 0.02, f: 510, key: 'Delete' }] },
    ]);
    await pyramid(browser);
    await edges(browser);
    await largest(browser);
    await everyPeakFromTheFile(browser);
  } catch (e) {
    check(false, 'the browser run', e.stack || String(e));
  } finally {
    await browser.close();
  }
  console.log(failures === 0 ? 'all browser checks pass' : failures + ' browser check(s) failed');
  process.exit(failures === 0 ? 0 : 1);
})();
