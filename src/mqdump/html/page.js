// The --html page's script: decodes the data mqdump wrote into the page,
// draws the tracks on a canvas (time across, frequency up, darker and wider
// the louder), zooms and moves the view, shows the peak nearest the pointer,
// selects tracks and plays them by the additive synthesis of
// `mqsynth --no-phase`. Everything the page needs is in the page itself.
'use strict';
(function () {
  const LEVELS = 8;
  const FLOOR_DB = -60;
  const MARGIN_LEFT = 70, MARGIN_TOP = 10, MARGIN_RIGHT = 12, MARGIN_BOTTOM = 40;
  const HOVER_RADIUS = 12;      // pixels
  const PLAY_SECONDS_MAX = 120; // the longest sound a press of space renders
  const PLAY_AHEAD = 1.5;       // seconds of sound rendered ahead of the cursor
  const SOURCE_RATE_MIN = 8000; // the lowest rate mqdump holds the sound at
  const DETAIL_PEAKS_MAX = 400000; // peaks of a view read from the MQ file at most
  const READ_BYTES = 4 << 20;   // bytes read from the MQ file at a time

  // The run state of the page, passed to every function.
  const S = {
    data: null, summary: null, view: null, whole: null, log: false,
    width: 0, height: 0, ratio: 1,
    edits: [], redo: [],
    hovered: null, hoverTrack: 0, mouse: null, selected: new Set(), muted: new Set(), solo: new Set(), trackCache: new Map(),
    drag: null, audio: null, playing: null, level: 0,
    timings: { decode: 0, firstDraw: 0, lastDraw: 0 },
  };

  // --- data ---------------------------------------------------------------

  const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

  // A base64 array of little-endian numbers as a typed array of Type.
  function decode(text, Type) {
    const bin = atob(text);
    const bytes = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    const size = Type.BYTES_PER_ELEMENT;
    if (!LITTLE_ENDIAN && size > 1) {
      for (let i = 0; i + size <= bytes.length; i += size) {
        for (let a = i, b = i + size - 1; a < b; a++, b--) {
          const t = bytes[a]; bytes[a] = bytes[b]; bytes[b] = t;
        }
      }
    }
    return new Type(bytes.buffer, 0, Math.floor(bytes.length / size));
  }

  function prefix(counts) {
    const start = new Int32Array(counts.length + 1);
    for (let i = 0; i < counts.length; i++) start[i + 1] = start[i] + counts[i];
    return start;
  }

  function levelOfDb(db) {
    const position = (db - FLOOR_DB) / -FLOOR_DB;
    if (!(position < 1)) return LEVELS - 1;
    return position < 0 ? -1 : Math.floor(position * LEVELS);
  }

  function dbOf(amp) {
    return 20 * Math.log10(Math.abs(amp) / S.data.ampRef);
  }

  // What the page's levels are measured against, and a level of dbOf's
  // turned to dB re amplitude 1, the scale of mqanalyze's options.
  function refName() {
    return S.summaryMaxamp ? 'maxamp' : 'largest amplitude';
  }
  function absoluteDb(db) {
    return db + 20 * Math.log10(S.data.ampRef);
  }

  // Every peak: per peak its record, the peak it links to (-1 for none)
  // and the level of that link.
  function loadPeaks(D) {
    return peaksOf(decode(D.counts, Uint16Array), decode(D.amp, Float32Array), decode(D.freq, Float32Array),
      decode(D.phase, Float32Array), decode(D.link, Int16Array), decode(D.track, Int32Array));
  }

  function peaksOf(counts, amp, freq, phase, link, track) {
    const P = { counts: counts, amp: amp, freq: freq, phase: phase, link: link, track: track };
    P.start = prefix(P.counts);
    const n = P.amp.length;
    P.record = new Int32Array(n);
    P.next = new Int32Array(n);
    P.level = new Int8Array(n);
    P.gone = new Uint8Array(n);   // 1 for a peak an edit took away
    P.freq0 = P.freq.slice();     // as written, before the edits
    P.amp0 = P.amp.slice();
    for (let k = 0; k < P.counts.length; k++) {
      const following = k + 1 < P.counts.length ? P.counts[k + 1] : 0;
      for (let i = P.start[k]; i < P.start[k + 1]; i++) {
        P.record[i] = k;
        const link = P.link[i];
        let j = -1;
        if (link >= 1 && link <= following) j = P.start[k + 1] + link - 1;
        if (j >= 0 && !(drawable(P.freq[i]) && drawable(P.freq[j]))) j = -1;
        P.next[i] = j;
      }
    }
    P.next0 = P.next.slice();
    linkLevels(P);
    return P;
  }

  // The links left by the edits and their levels.
  function linkLevels(P) {
    for (let i = 0; i < P.amp.length; i++) {
      let j = P.next0[i];
      if (j >= 0 && (P.gone[i] || P.gone[j] || !(drawable(P.freq[i]) && drawable(P.freq[j])))) j = -1;
      P.next[i] = j;
      if (j >= 0) {
        const level = levelOfDb(dbOf((Math.abs(P.amp[i]) + Math.abs(P.amp[j])) / 2));
        P.level[i] = level < 0 ? 0 : level;
      }
    }
  }

  function drawable(f) {
    return isFinite(f) && f > 0;
  }

  function loadPyramid(D) {
    return D.levels.map(function (L) {
      const level = {
        per: L.recordsPerColumn,
        counts: decode(L.counts, Uint32Array),
        freq: decode(L.freq, Uint16Array),
        track: decode(L.track, Int32Array),
        info: decode(L.info, Uint8Array),
      };
      level.start = prefix(level.counts);
      const steps = level.track.length;
      level.level = new Int8Array(steps);
      level.single = new Uint8Array(steps);
      level.gone = new Uint8Array(steps);
      // As written and as the edits leave them: frequencies in Hz, levels in dB.
      level.hz0 = new Float32Array(2 * steps);
      level.db0 = new Float32Array(steps);
      for (let s = 0; s < steps; s++) {
        level.db0[s] = level.info[2 * s] / 4 + FLOOR_DB;
        const l = levelOfDb(level.db0[s]);
        level.level[s] = l < 0 ? 0 : l;
        level.single[s] = level.info[2 * s + 1];
        level.hz0[2 * s] = level.freq[2 * s] * D.freqScale;
        level.hz0[2 * s + 1] = level.freq[2 * s + 1] * D.freqScale;
      }
      level.hz = level.hz0.slice();
      level.db = level.db0.slice();
      return level;
    });
  }

  // --- coordinates --------------------------------------------------------

  function timeOfRecord(k) {   // k counted from the first record shown
    return (S.data.first + k) * S.data.period;
  }

  function recordOfTime(t) {
    return t / S.data.period - S.data.first;
  }

  function logFloor() {
    const top = S.data.highestFreq > 0 ? S.data.highestFreq : 1000;
    return top > 400 ? 20 : top / 20;
  }

  function xOf(t) {
    return (t - S.view.t0) / (S.view.t1 - S.view.t0) * S.width;
  }

  function tOf(x) {
    return S.view.t0 + x / S.width * (S.view.t1 - S.view.t0);
  }

  function yOf(f) {
    const v = S.view;
    if (S.log) {
      const lo = Math.log(Math.max(v.f0, logFloor())), hi = Math.log(v.f1);
      return S.height - (Math.log(Math.max(f, 1e-9)) - lo) / (hi - lo) * S.height;
    }
    return S.height - (f - v.f0) / (v.f1 - v.f0) * S.height;
  }

  function fOf(y) {
    const v = S.view;
    if (S.log) {
      const lo = Math.log(Math.max(v.f0, logFloor())), hi = Math.log(v.f1);
      return Math.exp(lo + (S.height - y) / S.height * (hi - lo));
    }
    return v.f0 + (S.height - y) / S.height * (v.f1 - v.f0);
  }

  function wholeView() {
    const D = S.data;
    const last = Math.max(D.records - 1, 0);
    let t0 = timeOfRecord(0), t1 = timeOfRecord(last);
    if (!(t1 > t0)) { t0 -= D.period / 2; t1 += D.period / 2; }
    const top = D.highestFreq > 0 ? D.highestFreq * 1.05 : 1000;
    return { t0: t0, t1: t1, f0: 0, f1: top };
  }

  // Keeps the view inside the file and no narrower than two records and 1 Hz.
  function clampView(v) {
    const w = S.whole;
    let span = Math.min(Math.max(v.t1 - v.t0, Math.min(2 * S.data.period, w.t1 - w.t0)), w.t1 - w.t0);
    let t0 = Math.min(Math.max(v.t0, w.t0), w.t1 - span);
    let f0 = v.f0, f1 = v.f1;
    let fspan = Math.min(Math.max(f1 - f0, 1), w.f1 - w.f0);
    f0 = Math.min(Math.max(f0, w.f0), w.f1 - fspan);
    return { t0: t0, t1: t0 + span, f0: f0, f1: f0 + fspan };
  }

  // --- drawing ------------------------------------------------------------

  // The sound's spectrogram in grey beneath the tracks, from the coarsest
  // level whose columns are no wider than a pixel (or the finest there is):
  // one image of the columns in view by the rows of the canvas, drawn
  // scaled across.
  function drawUnderlay(ctx) {
    const U = S.underlay;
    if (!U || !S.showUnderlay || U.levels.length === 0 || S.data.records === 0) return;
    const perPixel = (recordOfTime(S.view.t1) - recordOfTime(S.view.t0)) / S.width;
    let L = U.levels[U.levels.length - 1];
    for (const level of U.levels) { if (level.per <= Math.max(1, perPixel)) { L = level; break; } }
    const columns = L.cells.length / U.rows;
    const range = visibleRecords();
    const c0 = Math.max(0, Math.floor(range[0] / L.per)), c1 = Math.min(columns - 1, Math.floor(range[1] / L.per));
    if (c1 < c0) return;
    const w = c1 - c0 + 1, h = Math.max(1, Math.round(S.height));
    const image = new ImageData(w, h), px = image.data;
    for (let y = 0; y < h; y++) {
      const r = Math.floor(fOf(y + 0.5) / U.top * U.rows);
      for (let c = 0; c < w; c++) {
        const v = r >= 0 && r < U.rows ? L.cells[(c0 + c) * U.rows + r] : 0;
        const grey = 255 - Math.round(v * v / 255 * 0.7);
        const at = 4 * (y * w + c);
        px[at] = px[at + 1] = px[at + 2] = grey;
        px[at + 3] = 255;
      }
    }
    const off = document.createElement('canvas');
    off.width = w; off.height = h;
    off.getContext('2d').putImageData(image, 0, 0);
    const x0 = xOf(timeOfRecord(c0 * L.per - 0.5)), x1 = xOf(timeOfRecord((c1 + 1) * L.per - 0.5));
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(off, 0, 0, w, h, x0, 0, x1 - x0, S.height);
  }

  function levelStyle(level) {
    const t = level / (LEVELS - 1);
    const r = Math.round(158 + (8 - 158) * t), g = Math.round(202 + (48 - 202) * t), b = Math.round(225 + (107 - 225) * t);
    return { color: 'rgba(' + r + ',' + g + ',' + b + ',' + (0.5 + 0.5 * t).toFixed(2) + ')', width: 0.5 + 2.1 * t };
  }

  function visibleRecords() {
    const n = S.data.records;
    const k0 = Math.max(0, Math.floor(recordOfTime(S.view.t0)) - 1);
    const k1 = Math.min(n - 1, Math.ceil(recordOfTime(S.view.t1)) + 1);
    return [k0, k1];
  }

  function drawPeakLinks(ctx, P, only) {
    const range = visibleRecords();
    const a = P.start[range[0]], b = P.start[range[1] + 1];
    for (let level = 0; level < LEVELS; level++) {
      const style = levelStyle(level);
      ctx.beginPath();
      let any = false;
      for (let i = a; i < b; i++) {
        const j = P.next[i];
        if (j < 0 || P.level[i] !== level) continue;
        if (only && !only.has(P.track[i])) continue;
        ctx.moveTo(xOf(timeOfRecord(P.record[i])), yOf(P.freq[i]));
        ctx.lineTo(xOf(timeOfRecord(P.record[i] + 1)), yOf(P.freq[j]));
        any = true;
      }
      if (!any) continue;
      ctx.strokeStyle = style.color;
      ctx.lineWidth = style.width;
      ctx.stroke();
    }
  }

  // The level of the pyramid for the view: the coarsest whose columns are
  // no wider than a pixel, or the finest there is.
  function pyramidLevel() {
    const levels = S.pyramid;
    const perPixel = (recordOfTime(S.view.t1) - recordOfTime(S.view.t0)) / S.width;
    for (let i = 0; i < levels.length; i++) {
      if (levels[i].per <= Math.max(1, perPixel)) return i;
    }
    return levels.length - 1;
  }

  // The two ends of step s of level L: times and frequencies.
  function stepEnds(L, c, s) {
    const D = S.data;
    const lastOf = function (col) { return Math.min((col + 1) * L.per - 1, D.records - 1); };
    const single = L.info[2 * s + 1] === 1;
    const t0 = single ? timeOfRecord(c * L.per) : timeOfRecord(lastOf(c - 1));
    const t1 = single && lastOf(c) === c * L.per ? t0 + D.period / 2 : timeOfRecord(lastOf(c));
    return [t0, L.hz[2 * s], t1, L.hz[2 * s + 1]];
  }

  function stepDb(L, s) {
    return L.db[s];
  }

  function stepFreq(L, s, end) {
    return L.hz[2 * s + end];
  }

  function visibleColumns(L) {
    const range = visibleRecords();
    return [Math.floor(range[0] / L.per), Math.min(L.counts.length - 1, Math.floor(range[1] / L.per) + 1)];
  }

  function drawPyramidSteps(ctx, L, only) {
    const cols = visibleColumns(L);
    const D = S.data, last = D.records - 1;
    for (let level = 0; level < LEVELS; level++) {
      const style = levelStyle(level);
      ctx.beginPath();
      let any = false;
      for (let c = cols[0]; c <= cols[1]; c++) {
        // The column's last record and the one before's, as x.
        const end = xOf(timeOfRecord(Math.min((c + 1) * L.per - 1, last)));
        const before = xOf(timeOfRecord(Math.min(c * L.per - 1, last)));
        const first = xOf(timeOfRecord(c * L.per));
        const singleEnd = Math.min((c + 1) * L.per - 1, last) === c * L.per ? xOf(timeOfRecord(c * L.per) + D.period / 2) : end;
        for (let s = L.start[c]; s < L.start[c + 1]; s++) {
          if (L.level[s] !== level || L.gone[s]) continue;
          if (only && !only.has(L.track[s])) continue;
          const single = L.single[s] === 1;
          ctx.moveTo(single ? first : before, yOf(L.hz[2 * s]));
          ctx.lineTo(single ? singleEnd : end, yOf(L.hz[2 * s + 1]));
          any = true;
        }
      }
      if (!any) continue;
      ctx.strokeStyle = style.color;
      ctx.lineWidth = style.width;
      ctx.stroke();
    }
  }

  function niceStep(span, count) {
    const raw = span / count;
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    const m = raw / power;
    return (m < 1.5 ? 1 : m < 3.5 ? 2 : m < 7.5 ? 5 : 10) * power;
  }

  function tickText(value, step) {
    const decimals = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
    return value.toFixed(Math.min(decimals, 9));
  }

  function linearTicks(lo, hi, count) {
    const step = niceStep(hi - lo, count);
    const ticks = [];
    for (let v = Math.ceil(lo / step - 1e-6) * step; v <= hi + step * 1e-6; v += step)
      ticks.push({ value: v, text: tickText(Math.abs(v) < step * 1e-9 ? 0 : v, step) });
    return ticks;
  }

  function logTicks(lo, hi) {
    if (hi / lo < 8) return linearTicks(lo, hi, 6);
    const ticks = [];
    for (let p = Math.floor(Math.log10(lo)); p <= Math.ceil(Math.log10(hi)); p++) {
      for (const m of [1, 2, 5]) {
        const v = m * Math.pow(10, p);
        if (v >= lo && v <= hi) ticks.push({ value: v, text: tickText(v, Math.pow(10, p)) });
      }
    }
    return ticks;
  }

  // --- note names (A4 = 440 Hz, equal temperament) -----------------------

  const NOTE_NAMES = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

  function midiOf(f) {
    return 69 + 12 * Math.log2(f / 440);
  }

  function noteName(m) {
    return NOTE_NAMES[((m % 12) + 12) % 12] + (Math.floor(m / 12) - 1);
  }

  function freqOfMidi(m) {
    return 440 * Math.pow(2, (m - 69) / 12);
  }

  // The nearest note of f and how far f is from it, as "A4 +3 cents".
  function noteText(f) {
    if (!(f > 0) || !isFinite(f)) return '';
    const m = midiOf(f), n = Math.round(m);
    const cents = Math.round((m - n) * 100);
    return noteName(n) + ' ' + (cents >= 0 ? '+' : '\u2212') + Math.abs(cents) + ' cents';
  }

  // Ticks at notes: every semitone, the naturals, the Cs or every n-th C,
  // the finest that leaves a label per `room` pixels.
  function noteTicks(lo, hi) {
    const a = Math.ceil(midiOf(Math.max(lo, 15))), b = Math.floor(midiOf(hi));
    const most = Math.max(2, Math.floor(S.height / 18));
    const natural = function (m) { return [0, 2, 4, 5, 7, 9, 11].indexOf(((m % 12) + 12) % 12) >= 0; };
    const choices = [function () { return true; }, natural, function (m) { return m % 12 === 0; }];
    let pick = null;
    for (const keep of choices) {
      const ms = [];
      for (let m = a; m <= b; m++) if (keep(m)) ms.push(m);
      if (ms.length <= most) { pick = ms; break; }
    }
    if (!pick) {
      let every = 24;
      while ((b - a) / every > most) every += 12;
      pick = [];
      for (let m = Math.ceil(a / every) * every; m <= b; m += every) pick.push(m);
    }
    // On a linear axis the low octaves crowd together: keep labels 14 px
    // apart, from the top down.
    const ticks = [];
    let lastY = -Infinity;
    for (let i = pick.length - 1; i >= 0; i--) {
      const y = yOf(freqOfMidi(pick[i]));
      if (y - lastY < 14) continue;
      ticks.unshift({ value: freqOfMidi(pick[i]), text: noteName(pick[i]) });
      lastY = y;
    }
    return ticks;
  }

  function drawAxes() {
    const xaxis = document.getElementById('xaxis'), yaxis = document.getElementById('yaxis');
    const xt = linearTicks(S.view.t0, S.view.t1, Math.max(2, Math.floor(S.width / 110)));
    const lo = S.log ? Math.max(S.view.f0, logFloor()) : S.view.f0;
    const yt = S.notes ? noteTicks(lo, S.view.f1) :
      S.log ? logTicks(lo, S.view.f1) : linearTicks(lo, S.view.f1, Math.max(2, Math.floor(S.height / 60)));
    xaxis.textContent = '';
    for (const t of xt) {
      const span = document.createElement('span');
      span.style.left = xOf(t.value).toFixed(1) + 'px';
      span.textContent = t.text;
      xaxis.appendChild(span);
    }
    yaxis.textContent = '';
    for (const t of yt) {
      const span = document.createElement('span');
      span.style.top = yOf(t.value).toFixed(1) + 'px';
      span.textContent = t.text;
      yaxis.appendChild(span);
    }
    S.ticks = { x: xt.map(function (t) { return t.text; }), y: yt.map(function (t) { return t.text; }) };
  }

  function gridLines(ctx) {
    ctx.strokeStyle = '#eeeeee';
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (const span of document.getElementById('xaxis').children) {
      const x = Math.round(parseFloat(span.style.left)) + 0.5;
      ctx.moveTo(x, 0); ctx.lineTo(x, S.height);
    }
    for (const span of document.getElementById('yaxis').children) {
      const y = Math.round(parseFloat(span.style.top)) + 0.5;
      ctx.moveTo(0, y); ctx.lineTo(S.width, y);
    }
    ctx.stroke();
    ctx.strokeStyle = '#888888';
    ctx.strokeRect(0.5, 0.5, S.width - 1, S.height - 1);
  }

  function redraw() {
    const began = performance.now();
    drawAxes();
    const canvas = document.getElementById('tracks');
    const ctx = canvas.getContext('2d');
    ctx.setTransform(S.ratio, 0, 0, S.ratio, 0, 0);
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, S.width, S.height);
    drawUnderlay(ctx);
    gridLines(ctx);
    ctx.lineCap = 'butt';
    if (S.peaks) {
      drawPeakLinks(ctx, S.peaks, null);
    } else if (S.pyramid.length > 0) {
      S.level = pyramidLevel();
      const detail = detailFor();
      S.detailDrawn = !!detail;
      if (detail) drawPeakLinks(ctx, detail, null);
      else drawPyramidSteps(ctx, S.pyramid[S.level], null);
    }
    drawNote();
    // A note of another height changes the view's: lay it out again.
    if (document.getElementById('note').offsetHeight !== S.noteHeight) { layout(); return; }
    refreshHover();
    S.timings.lastDraw = performance.now() - began;
  }

  // The selected and hovered tracks, and the play cursor, over the tracks.
  function drawOverlay() {
    const canvas = document.getElementById('overlay');
    const ctx = canvas.getContext('2d');
    ctx.setTransform(S.ratio, 0, 0, S.ratio, 0, 0);
    ctx.clearRect(0, 0, S.width, S.height);
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    const marked = [[S.muted, '#bbbbbb', 4], [S.solo, '#2ca02c', 5], [S.selected, '#d62728', 2.5],
      [S.hoverTrack ? new Set([S.hoverTrack]) : null, '#ff7f0e', 2.5]];
    for (const m of marked) {
      if (!m[0] || m[0].size === 0) continue;
      ctx.strokeStyle = m[1];
      ctx.lineWidth = m[2];
      ctx.beginPath();
      traceTracks(ctx, m[0]);
      ctx.stroke();
    }
    if (S.range) {
      const a = xOf(S.range.t0), b = xOf(S.range.t1);
      ctx.fillStyle = 'rgba(44, 160, 44, 0.10)';
      ctx.fillRect(a, 0, b - a, S.height);
      ctx.strokeStyle = '#2ca02c';
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.moveTo(a, 0); ctx.lineTo(a, S.height); ctx.moveTo(b, 0); ctx.lineTo(b, S.height);
      ctx.stroke();
    }
    if (S.hovered) {
      ctx.fillStyle = '#ff7f0e';
      ctx.beginPath();
      ctx.arc(S.hovered.x, S.hovered.y, 4, 0, 2 * Math.PI);
      ctx.fill();
    }
    if (S.playing && S.playing.cursor !== undefined) {
      const x = Math.round(xOf(S.playing.cursor)) + 0.5;
      ctx.strokeStyle = '#2ca02c';
      ctx.lineWidth = 1.5;
      ctx.beginPath();
      ctx.moveTo(x, 0); ctx.lineTo(x, S.height);
      ctx.stroke();
    }
  }

  // Lines of the tracks in the set, within the view, onto the current path.
  function traceTracks(ctx, tracks) {
    if (S.peaks) {
      const P = S.peaks;
      const range = visibleRecords();
      for (const i of tracksPeaks(tracks)) {
        const j = P.next[i];
        const k = P.record[i];
        if (j < 0 || k < range[0] || k > range[1]) continue;
        ctx.moveTo(xOf(timeOfRecord(k)), yOf(P.freq[i]));
        ctx.lineTo(xOf(timeOfRecord(k + 1)), yOf(P.freq[j]));
      }
    } else if (S.pyramid.length > 0) {
      const L = S.pyramid[S.level];
      const cols = visibleColumns(L);
      for (let c = cols[0]; c <= cols[1]; c++) {
        for (let s = L.start[c]; s < L.start[c + 1]; s++) {
          if (!tracks.has(L.track[s]) || L.gone[s]) continue;
          const e = stepEnds(L, c, s);
          ctx.moveTo(xOf(e[0]), yOf(e[1]));
          ctx.lineTo(xOf(e[2]), yOf(e[3]));
        }
      }
    }
  }

  // The peaks of the tracks in the set, in record order (every peak form).
  function tracksPeaks(tracks) {
    const key = Array.from(tracks).sort(function (a, b) { return a - b; }).join(',');
    let found = S.trackCache.get(key);
    if (found) return found;
    const T = S.peaks.track;
    found = [];
    for (let i = 0; i < T.length; i++) if (tracks.has(T[i])) found.push(i);
    if (S.trackCache.size > 16) S.trackCache.clear();
    S.trackCache.set(key, found);
    return found;
  }

  function drawKey() {
    const key = document.getElementById('key');
    const canvas = document.createElement('canvas');
    canvas.width = LEVELS * 20;
    canvas.height = 8;
    const ctx = canvas.getContext('2d');
    for (let level = 0; level < LEVELS; level++) {
      const style = levelStyle(level);
      ctx.strokeStyle = style.color;
      ctx.lineWidth = style.width;
      ctx.beginPath();
      ctx.moveTo(level * 20 + 2, 4); ctx.lineTo(level * 20 + 18, 4);
      ctx.stroke();
    }
    key.append('amplitude / ' + refName() + ': ' + FLOOR_DB + ' dB');
    key.appendChild(canvas);
    key.append('0 dB');
  }

  function count(n, word) {
    return n.toLocaleString('en') + ' ' + word + (n === 1 ? '' : 's');
  }

  function drawNote() {
    const D = S.data;
    const lastRecord = D.first + D.records - 1;
    let text = (D.ranged ? 'records ' + D.first + ' to ' + lastRecord + ': ' : '') +
      count(D.records, 'record') + ', ' + count(D.peaks, 'peak') + ', ' + count(D.links, 'link');
    if (S.peaks) {
      text += '; every peak held and every link drawn';
    } else if (S.pyramid.length > 0) {
      const L = S.pyramid[S.level];
      text += '; more than the page holds whole (' + D.wholeLinks.toLocaleString('en') + ' links): drawn as ' +
        (L.per === 1 ? 'one step per record' : 'one step per track and column of ' + L.per + ' records') +
        ', at the loudest of the links merged, those below ' + FLOOR_DB + ' dB re ' + refName() + ' left out';
      if (D.droppedLevels > 0) text += '; no finer level than ' + S.pyramid[S.pyramid.length - 1].per +
        ' records per column fits the page';
      if (D.clippedAt >= 0) text += '; drawing stopped at record ' + D.clippedAt + ' for the page\u2019s size';
      text += '. Pointing gives the merged values only.';
      if (S.seeds && !S.file) {
        text += ' Give the page its MQ file (\u201cevery peak from\u201d, or drop it here) and it draws every peak of views finer ' +
          'than its levels, of up to ' + DETAIL_PEAKS_MAX.toLocaleString('en') + ' peaks, read from the file.';
      } else if (S.file) {
        text += ' Views finer than its levels, of up to ' + DETAIL_PEAKS_MAX.toLocaleString('en') + ' peaks, draw every peak, read from ' +
          S.file.name + (S.edits.length ? ' (not while there are edits, which the steps show)' : '') +
          (S.detailDrawn ? '; this one: records ' + (D.first + S.detail.ka) + ' to ' + (D.first + S.detail.kb) + ' read' : '') + '.';
      }
    } else {
      text += '; no links to draw';
    }
    if (S.underlay) {
      const U = S.underlay, finest = U.levels.length ? U.levels[U.levels.length - 1].per : 0;
      text += '. Beneath: the sound\u2019s spectrogram (' + (U.frames / U.rate).toFixed(2) + ' s at ' + U.rate + ' Hz, ' +
        (finest === 1 ? 'a column per record' : 'the finest column ' + finest + ' records, for the page\u2019s size') +
        '; U hides it)';
      const X = S.sourceNote;
      if (X && X.held) {
        text += '. The sound itself: ' + X.seconds.toFixed(2) + ' s as 16-bit samples at ' + fixed(X.rate, 0) + ' Hz' +
          (X.step > 1 ? ' (every ' + X.step + ' samples, low-passed, for the page\u2019s size)' : '') + '; A hears it in place of the tracks';
      } else if (X) {
        text += '. The sound itself is left out: its ' + X.seconds.toFixed(2) + ' s would take ' + (X.wanted / 1048576).toFixed(1) +
          ' MB at 16 bits and ' + SOURCE_RATE_MIN + ' Hz or more, and the page has ' + (X.room / 1048576).toFixed(1) + ' MB left';
      }
    }
    const note = document.getElementById('note');
    note.textContent = text;
    const range = S.peaks ? null : wholeRange();
    if (range) {
      note.append(' Every peak around the view: ');
      const code = document.createElement('code');
      code.id = 'frames';
      code.textContent = 'mqdump --html part.html --frames ' + range[0] + ':' + range[1] + ' ' + fileName();
      note.appendChild(code);
    }
  }

  function fileName() {
    const name = String(S.summary.file);
    return /^[A-Za-z0-9_.\/+-]+$/.test(name) ? name : "'" + name.replace(/'/g, "'\\''") + "'";
  }

  // The records (as the file numbers them) of the widest run of whole
  // columns of the coarsest level about the middle of the view that a page
  // holds every peak of; within one column too large for that, as many
  // records about the middle as its mean counts allow.
  function wholeRange() {
    const D = S.data, C = S.columns;
    if (!C || C.peaks.length === 0 || S.pyramid.length === 0) return null;
    const per = S.pyramid[0].per, n = C.peaks.length;
    const middle = Math.min(Math.max(recordOfTime((S.view.t0 + S.view.t1) / 2), 0), D.records - 1);
    const m = Math.min(n - 1, Math.floor(middle / per));
    const recordsOf = function (a, b) { return Math.min((b + 1) * per, D.records) - a * per; };
    const fits = function (peaks, links, a, b) {
      return peaks <= D.wholePeaks && links <= D.wholeLinks && recordsOf(a, b) <= D.wholeRecords;
    };
    let a = m, b = m, peaks = C.peaks[m], links = C.links[m];
    if (!fits(peaks, links, a, b)) {
      const records = recordsOf(m, m);
      const each = Math.max(peaks / records, links / records, 1e-9);
      const half = Math.floor(Math.min(D.wholePeaks, D.wholeLinks) / each / 2) - 1;
      if (half < 1) return null;
      const k = Math.round(middle);
      return [D.first + Math.max(0, k - half), D.first + Math.min(D.records - 1, k + half)];
    }
    for (let grown = true; grown;) {
      grown = false;
      if (a > 0 && fits(peaks + C.peaks[a - 1], links + C.links[a - 1], a - 1, b)) {
        a--; peaks += C.peaks[a]; links += C.links[a]; grown = true;
      }
      if (b < n - 1 && fits(peaks + C.peaks[b + 1], links + C.links[b + 1], a, b + 1)) {
        b++; peaks += C.peaks[b]; links += C.links[b]; grown = true;
      }
    }
    return [D.first + a * per, D.first + Math.min((b + 1) * per, D.records) - 1];
  }

  // --- every peak from the file itself ------------------------------------

  // The MQ file the page was made from, given by the user: its header's
  // bytes must be those the page holds, and it must be long enough for the
  // records shown.
  function giveFile(file) {
    const Z = S.seeds;
    if (!Z || !file) return;
    file.slice(0, Z.header.length).arrayBuffer().then(function (buffer) {
      const bytes = new Uint8Array(buffer);
      const same = file.size >= Z.fileBytes && bytes.length === Z.header.length &&
        bytes.every(function (b, i) { return b === Z.header[i]; });
      if (!same) {
        document.getElementById('playing').textContent = 'not the file of this page: ' + file.name;
        return;
      }
      S.file = file;
      S.detail = null;
      redraw();
    });
  }

  // Every peak of the view, read from the file, when the levels held are
  // coarser than the view needs and its peaks are few enough; null
  // otherwise, or while they are being read (the view is drawn again then).
  function detailFor() {
    if (!S.file || S.edits.length > 0) return null;
    const finest = S.pyramid[S.pyramid.length - 1];
    const perPixel = (recordOfTime(S.view.t1) - recordOfTime(S.view.t0)) / S.width;
    if (finest.per <= Math.max(1, perPixel)) return null;
    const range = visibleRecords(), span = range[1] - range[0] + 1;
    const ka = Math.max(0, range[0] - span), kb = Math.min(S.data.records - 1, range[1] + span);
    const P = S.detail;
    if (P && P.ka <= range[0] && P.kb >= range[1]) return P;
    if (peaksAbout(ka, kb) > DETAIL_PEAKS_MAX) return null;
    if (!S.reading) {
      S.reading = readDetail(ka, kb).then(function (read) {
        S.reading = null;
        S.detail = read;
        redraw();
      }, function (e) {
        S.reading = null;
        S.file = null;
        document.getElementById('playing').textContent = 'the MQ file could not be read: ' + e;
        redraw();
      });
    }
    return null;
  }

  // The peaks of records ka to kb, from the coarsest columns' counts.
  function peaksAbout(ka, kb) {
    const C = S.columns, per = S.pyramid[0].per;
    let n = 0;
    for (let c = Math.floor(ka / per); c <= Math.floor(kb / per) && c < C.peaks.length; c++) n += C.peaks[c];
    return n;
  }

  // Records ka to kb (and the one after, which their links reach) as every
  // peak, read from the seed at or before ka on, the tracks numbered from
  // the seed's as --csv numbers them: a peak that no followed link reaches
  // begins the next track; the first link into a peak is followed.
  async function readDetail(ka, kb) {
    const Z = S.seeds, D = S.data;
    const s = Math.min(Math.floor(ka / Z.every), Z.offsets.length - 1);
    const last = Math.min(kb + 1, D.records - 1);
    const counts = new Uint16Array(D.records);
    const amp = [], freq = [], phase = [], link = [], track = [];
    let k = s * Z.every, pos = Z.offsets[s], count = Z.counts[2 * s];
    let ids = Z.tracks.slice(Z.trackStart[s], Z.trackStart[s] + Z.counts[2 * s + 1]);
    let links = null, buf = new Uint8Array(0), at = 0;
    while (k <= last) {
      let v = new DataView(buf.buffer, buf.byteOffset, buf.byteLength);
      if (buf.length - at < 2 || buf.length - at < 2 + 14 * Math.max(0, v.getInt16(at, false))) {
        const more = new Uint8Array(await S.file.slice(pos, pos + READ_BYTES).arrayBuffer());
        if (more.length === 0) throw new Error('it ends before record ' + (D.first + k));
        pos += more.length;
        const joined = new Uint8Array(buf.length - at + more.length);
        joined.set(buf.subarray(at));
        joined.set(more, buf.length - at);
        buf = joined;
        at = 0;
        continue;
      }
      const n = v.getInt16(at, false);
      if (n < 0) throw new Error('record ' + (D.first + k) + ' has a count of ' + n);
      if (k > s * Z.every) {
        const reached = new Int32Array(n);
        for (let i = 0; i < links.length; i++) {
          const l = links[i];
          if (l >= 1 && l <= n && reached[l - 1] === 0) reached[l - 1] = ids[i];
        }
        for (let i = 0; i < n; i++) if (reached[i] === 0) reached[i] = ++count;
        ids = reached;
      } else if (ids.length !== n) {
        throw new Error('record ' + (D.first + k) + ' is not the one the page knows');
      }
      links = new Int16Array(n);
      for (let i = 0, b = at + 2; i < n; i++, b += 14) {
        links[i] = v.getInt16(b + 12, false);
        if (k < ka) continue;
        amp.push(v.getFloat32(b, false)); freq.push(v.getFloat32(b + 4, false)); phase.push(v.getFloat32(b + 8, false));
        link.push(links[i]); track.push(ids[i]);
      }
      if (k >= ka) counts[k] = n;
      at += 2 + 14 * n;
      k++;
    }
    const P = peaksOf(counts, Float32Array.from(amp), Float32Array.from(freq), Float32Array.from(phase),
      Int16Array.from(link), Int32Array.from(track));
    P.ka = ka;
    P.kb = last;
    return P;
  }

  // --- pointing and selecting ---------------------------------------------

  // The peak (or, in a pyramid, the step end) nearest the pixel (x, y) within
  // HOVER_RADIUS, or null.
  function nearest(x, y) {
    let best = null, bestD = HOVER_RADIUS * HOVER_RADIUS;
    const ka = Math.max(0, Math.floor(recordOfTime(tOf(x - HOVER_RADIUS))));
    const kb = Math.min(S.data.records - 1, Math.ceil(recordOfTime(tOf(x + HOVER_RADIUS))));
    if (S.peaks) {
      const P = S.peaks;
      if (kb < ka) return null;
      for (let i = P.start[ka]; i < P.start[kb + 1]; i++) {
 if (P.gone[i] || !drawable(P.freq[i])) continue;
        const px = xOf(timeOfRecord(P.record[i])), py = yOf(P.freq[i]);
        const d = (px - x) * (px - x) + (py - y) * (py - y);
        if (d < bestD) { bestD = d; best = { peak: i, x: px, y: py, track: P.track[i] }; }
      }
    } else if (S.pyramid.length > 0) {
      const L = S.pyramid[S.level];
      const ca = Math.max(0, Math.floor(ka / L.per)), cb = Math.min(L.counts.length - 1, Math.floor(kb / L.per) + 1);
      for (let c = ca; c <= cb; c++) {
        for (let s = L.start[c]; s < L.start[c + 1]; s++) {
          if (L.gone[s]) continue;
          const e = stepEnds(L, c, s);
          const px = xOf(e[2]), py = yOf(e[3]);
          const d = (px - x) * (px - x) + (py - y) * (py - y);
          if (d < bestD) { bestD = d; best = { step: s, column: c, x: px, y: py, track: L.track[s] }; }
        }
      }
    }
    return best;
  }

  function fixed(v, digits) {
    return isFinite(v) ? v.toFixed(digits) : String(v);
  }

  function describe(h) {
    const D = S.data;
    if (h.peak !== undefined) {
      const P = S.peaks;
      const k = P.record[h.peak];
      const amp = P.amp[h.peak];
      const db = amp === 0 ? '-inf dB re ' + refName() :
        fixed(dbOf(amp), 1) + ' dB re ' + refName() + ', ' + fixed(absoluteDb(dbOf(amp)), 1) + ' dB re amplitude 1';
      return 'record ' + (D.first + k) + '  peak ' + (h.peak - P.start[k] + 1) + '  track ' + h.track +
        '  ' + (D.timed ? 't ' + fixed(timeOfRecord(k), 4) + ' s' : 'no frame_period') +
        '  ' + fixed(P.freq[h.peak], 2) + ' Hz ' + noteText(P.freq[h.peak]) + '  ' + db + ' (amp ' + amp.toPrecision(6) + ')  phase ' +
        fixed(P.phase[h.peak], 3);
    }
    const L = S.pyramid[S.level];
    const a = D.first + h.column * L.per, b = Math.min(a + L.per, D.first + D.records) - 1;
    return 'records ' + a + (b > a ? ' to ' + b : '') + '  track ' + h.track + '  ' +
      (D.timed ? 't ' + fixed(timeOfRecord(b - D.first), 4) + ' s' : '') + '  ~' +
      fixed(stepFreq(L, h.step, 1), 1) + ' Hz ' + noteText(stepFreq(L, h.step, 1)) + '  loudest ' + fixed(stepDb(L, h.step), 1) +
      ' dB re ' + refName() + ', ' + fixed(absoluteDb(stepDb(L, h.step)), 1) +
      ' dB re amplitude 1  (merged: no single peak)';
  }

  // The hover again from where the pointer last was, since the view under
  // it may have changed: after a zoom, a move, L or the panel.
  function refreshHover() {
    const p = S.mouse && !S.drag ? pointer(S.mouse) : null;
    if (p && p[0] >= 0 && p[1] >= 0 && p[0] <= S.width && p[1] <= S.height) { hoverAt(p[0], p[1]); return; }
    if (S.hovered) document.getElementById('hover').textContent = '';
    S.hovered = null;
    S.hoverTrack = 0;
    drawOverlay();
  }

  function hoverAt(x, y) {
    const h = nearest(x, y);
    S.hovered = h;
    S.hoverTrack = h ? h.track : 0;
    document.getElementById('hover').textContent = h ? describe(h) : '';
    drawOverlay();
    return h ? describe(h) : '';
  }

  function selectAt(x, y, add) {
    const h = nearest(x, y);
    if (!add) S.selected.clear();
    if (h) {
      if (add && S.selected.has(h.track)) S.selected.delete(h.track);
      else S.selected.add(h.track);
    }
    drawOverlay();
    showSelection();
  }

  // Whether the segment from (ax, ay) to (bx, by) meets the rectangle
  // [x0, x1] x [y0, y1] (Liang and Barsky's clipping).
  function segmentMeets(ax, ay, bx, by, x0, y0, x1, y1) {
    let u0 = 0, u1 = 1;
    const dx = bx - ax, dy = by - ay;
    const sides = [[-dx, ax - x0], [dx, x1 - ax], [-dy, ay - y0], [dy, y1 - ay]];
    for (const side of sides) {
      const p = side[0], q = side[1];
      if (p === 0) { if (q < 0) return false; continue; }
      const u = q / p;
      if (p < 0) { if (u > u1) return false; if (u > u0) u0 = u; }
      else { if (u < u0) return false; if (u < u1) u1 = u; }
    }
    return true;
  }

  // Every track drawn through the pixel box: a peak inside it or a line
  // crossing it.
  function tracksThrough(x0, y0, x1, y1) {
    const found = new Set();
    const ka = Math.max(0, Math.floor(recordOfTime(tOf(x0))) - 1);
    const kb = Math.min(S.data.records - 1, Math.ceil(recordOfTime(tOf(x1))) + 1);
    if (S.peaks) {
      const P = S.peaks;
      if (kb < ka) return found;
      for (let i = P.start[ka]; i < P.start[kb + 1]; i++) {
        if (P.gone[i] || !drawable(P.freq[i])) continue;
        const px = xOf(timeOfRecord(P.record[i])), py = yOf(P.freq[i]);
        const j = P.next[i];
        if ((px >= x0 && px <= x1 && py >= y0 && py <= y1) ||
            (j >= 0 && segmentMeets(px, py, xOf(timeOfRecord(P.record[i] + 1)), yOf(P.freq[j]), x0, y0, x1, y1)))
          found.add(P.track[i]);
      }
    } else if (S.pyramid.length > 0) {
      const L = S.pyramid[S.level];
      const ca = Math.max(0, Math.floor(ka / L.per)), cb = Math.min(L.counts.length - 1, Math.floor(kb / L.per) + 1);
      for (let c = ca; c <= cb; c++) {
        for (let s = L.start[c]; s < L.start[c + 1]; s++) {
          if (L.gone[s]) continue;
          const e = stepEnds(L, c, s);
          if (segmentMeets(xOf(e[0]), yOf(e[1]), xOf(e[2]), yOf(e[3]), x0, y0, x1, y1)) found.add(L.track[s]);
        }
      }
    }
    return found;
  }

  // Every track with a line over some of the times t0 to t1.
  function tracksSounding(t0, t1) {
    const found = new Set();
    const ka = Math.max(0, Math.floor(recordOfTime(t0)) - 1);
    const kb = Math.min(S.data.records - 1, Math.ceil(recordOfTime(t1)));
    if (S.peaks) {
      const P = S.peaks;
      if (kb < ka) return found;
      for (let i = P.start[ka]; i < P.start[kb + 1]; i++) {
        const k = P.record[i];
        if (P.next[i] >= 0 && !P.gone[i] && timeOfRecord(k) <= t1 && timeOfRecord(k + 1) >= t0) found.add(P.track[i]);
      }
    } else if (S.pyramid.length > 0) {
      const L = S.pyramid[S.level];
      const ca = Math.max(0, Math.floor(ka / L.per)), cb = Math.min(L.counts.length - 1, Math.floor(kb / L.per) + 1);
      for (let c = ca; c <= cb; c++) {
        for (let s = L.start[c]; s < L.start[c + 1]; s++) {
          const e = stepEnds(L, c, s);
          if (!L.gone[s] && e[0] <= t1 && e[2] >= t0) found.add(L.track[s]);
        }
      }
    }
    return found;
  }

  // The selection made anew from tracks, or with them added or taken away.
  function applySelection(tracks, how) {
    if (how === 'replace') S.selected.clear();
    for (const t of tracks) {
      if (how === 'remove') S.selected.delete(t); else S.selected.add(t);
    }
    drawOverlay();
    showSelection();
  }

  function selectHow(e) {
    return e.shiftKey ? 'add' : e.altKey ? 'remove' : 'replace';
  }

  function showSelection() {
    const list = Array.from(S.selected).sort(function (a, b) { return a - b; });
    const also = (S.muted.size ? '; ' + S.muted.size + ' muted' : '') + (S.solo.size ? '; ' + S.solo.size + ' soloed' : '');
    document.getElementById('playing').textContent = S.playing ? S.playing.text :
      (list.length ? 'selected track' + (list.length > 1 ? 's ' : ' ') + list.slice(0, 12).join(', ') +
      (list.length > 12 ? ', ...' : '') : '') + also;
  }

  // Mutes (or solos) the selection, or takes the selection out of the set
  // when all of it is in already; with nothing selected, empties the set.
  function toggleSet(set) {
    if (S.selected.size === 0) set.clear();
    else {
      const all = Array.from(S.selected).every(function (t) { return set.has(t); });
      for (const t of S.selected) { if (all) set.delete(t); else set.add(t); }
    }
    drawOverlay();
    showSelection();
  }

  // --- edits -------------------------------------------------------------

  // Track numbers as an mqedit track list: "3,5-9,12".
  function trackList(tracks) {
    const t = Array.from(tracks).sort(function (a, b) { return a - b; });
    const parts = [];
    for (let i = 0; i < t.length;) {
      let j = i;
      while (j + 1 < t.length && t[j + 1] === t[j] + 1) j++;
      parts.push(j > i ? t[i] + '-' + t[j] : String(t[i]));
      i = j + 1;
    }
    return parts.join(',');
  }

  // A step in the form of an mqedit edit file, with the set of its tracks
  // beside it for applying it here.
  function addEdit(step) {
    if (S.selected.size === 0) {
      document.getElementById('playing').textContent = 'select tracks to edit first';
      return;
    }
    const tracks = new Set(S.selected);
    const list = trackList(tracks);
    const form = step.kind === 'delete' ? { 'drop-tracks': list } : step.kind === 'keep' ? { tracks: list } :
      step.kind === 'transpose' ? { transpose: step.value, tracks: list } : { gain: step.value, tracks: list };
    S.edits.push({ kind: step.kind, value: step.value, tracks: tracks, form: form });
    S.redo = [];
    if (step.kind === 'delete') S.selected.clear();
    applyEdits();
  }

  function undo() {
    if (S.edits.length === 0) return;
    S.redo.push(S.edits.pop());
    applyEdits();
  }

  function redoEdit() {
    if (S.redo.length === 0) return;
    S.edits.push(S.redo.pop());
    applyEdits();
  }

  // Each peak from its written values through every edit in order, as
  // mqedit takes it: a deleted or unkept track goes; a transposition that
  // takes a peak to 0 Hz or below, or to half the sample rate or above,
  // ends its track with the peak before.
  function editPeak(track, freq, ended) {
    const E = S.edits, nyquist = S.data.srate > 0 ? S.data.srate / 2 : Infinity;
    let f = freq, g = 1, gone = ended.has(track);
    for (let n = 0; n < E.length && !gone; n++) {
      const e = E[n], scoped = e.tracks.has(track);
      if (e.kind === 'delete') gone = scoped;
      else if (e.kind === 'keep') gone = !scoped;
      else if (e.kind === 'transpose' && scoped) {
        f *= Math.pow(2, e.value / 1200);
        if (!(f > 0 && f < nyquist)) { ended.add(track); gone = true; }
      } else if (e.kind === 'gain' && scoped) g *= Math.pow(10, e.value / 20);
    }
    return { freq: f, factor: g, gone: gone };
  }

  function applyEdits() {
    if (S.peaks) {
      const P = S.peaks, ended = new Set();
      for (let i = 0; i < P.amp.length; i++) {
        const r = editPeak(P.track[i], P.freq0[i], ended);
        P.gone[i] = r.gone ? 1 : 0;
        P.freq[i] = r.freq;
        P.amp[i] = P.amp0[i] * r.factor;
      }
      linkLevels(P);
    } else {
      for (const L of S.pyramid) {
        const ended = new Set();
        for (let s = 0; s < L.track.length; s++) {
          const a = editPeak(L.track[s], L.hz0[2 * s], ended);
          const b = editPeak(L.track[s], L.hz0[2 * s + 1], ended);
          L.gone[s] = a.gone || b.gone ? 1 : 0;
          L.hz[2 * s] = a.freq;
          L.hz[2 * s + 1] = b.freq;
          L.db[s] = L.db0[s] + 20 * Math.log10(a.factor);
          const l = levelOfDb(L.db[s]);
          L.level[s] = l < 0 ? 0 : l;
        }
      }
    }
    S.trackCache.clear();
    showEdits();
    redraw();
    showSelection();
  }

  function editFileText() {
    return JSON.stringify({ mqedit: 1, steps: S.edits.map(function (e) { return e.form; }) }, null, 1) + '\n';
  }

  function baseName() {
    const name = String(S.summary.file).replace(/^.*\//, '');
    return name.replace(/\.mq$/i, '') || 'analysis';
  }

  function showEdits() {
    const n = S.edits.length;
    document.getElementById('undo').disabled = n === 0;
    document.getElementById('redo').disabled = S.redo.length === 0;
    document.getElementById('save').disabled = n === 0;
    document.getElementById('savemq').hidden = !canWriteMq();
    document.getElementById('command').textContent = n === 0 ? '' :
      count(n, 'edit') + ': mqedit --edits ' + baseName() + '.edits.json ' + fileName() + ' ' + baseName() + '.edited.mq';
  }

  // Offers text as a file to save: a download of the page's own making,
  // no request.
  function download(text, name, type) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([text], { type: type }));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(a.href); }, 10000);
  }

  // What space would play, at the file's amplitudes (not turned down), as
  // a mono WAV file of 32-bit floats.
  function wavBytes(sound) {
    const n = sound.samples.length, bytes = new ArrayBuffer(58 + 4 * n), v = new DataView(bytes);
    const text = function (at, t) { for (let i = 0; i < t.length; i++) v.setUint8(at + i, t.charCodeAt(i)); };
    text(0, 'RIFF'); v.setUint32(4, 50 + 4 * n, true); text(8, 'WAVE');
    text(12, 'fmt '); v.setUint32(16, 18, true); v.setUint16(20, 3, true); v.setUint16(22, 1, true);
    v.setUint32(24, sound.rate, true); v.setUint32(28, sound.rate * 4, true); v.setUint16(32, 4, true);
    v.setUint16(34, 32, true); v.setUint16(36, 0, true);
    text(38, 'fact'); v.setUint32(42, 4, true); v.setUint32(46, n, true);
    text(50, 'data'); v.setUint32(54, 4 * n, true);
    for (let i = 0; i < n; i++) v.setFloat32(58 + 4 * i, sound.samples[i], true);
    return bytes;
  }

  function saveWav() {
    if (!S.data.timed) return;
    const sound = render();
    download(wavBytes(sound), baseName() + '.heard.wav', 'audio/wav');
  }

  function saveEdits() {
    if (S.edits.length) download(editFileText(), baseName() + '.edits.json', 'application/json');
  }

  // --- the edited MQ file --------------------------------------------------

  // mqedit's pass over the records, on every peak the page holds: the same
  // steps, the same births and deaths for the tracks an edit cuts or
  // uncovers, the same links and header figures, so that the file saved
  // here is the one `mqedit --edits` writes from the saved edit file.
  const PI = 3.141592653589793, TWO_PI = 6.283185307179586;
  const TWO_PI_HIGH = 0x1921fb5 / 4194304, TWO_PI_LOW = 0x1110b46 / 281474976710656;
  const MAX_PEAKS = 7168, FFT_LENGTH_LIMIT = 1 << 30;

  // x less the nearest multiple of 2 pi (ties to the even multiple), exact:
  // |x| less 2 pi times each power of two from the largest not above it
  // down, each subtraction exact as its two terms lie within a factor of
  // two; then less 2 pi once more where what is left passes pi.
  function exactRemainderTwoPi(x) {
    if (!isFinite(x)) return NaN;
    let r = Math.abs(x), odd = false;
    if (r >= TWO_PI) {
      let k = TWO_PI;
      while (k * 2 <= r) k *= 2;
      for (; k >= TWO_PI; k /= 2) {
        odd = r >= k;
        if (odd) r -= k;
      }
    }
    if (r > PI || (r === PI && odd)) r -= TWO_PI;
    return r === 0 ? (x < 0 ? -0 : 0) : x < 0 ? -r : r;
  }

  // x less the nearest multiple of 2 pi; the large and the near-pi cases
  // the exact way.
  function remainderTwoPi(x) {
    const slow = function () { return exactRemainderTwoPi(x); };
    if (!(Math.abs(x) < 268435456)) return slow();
    const n = Math.trunc(x * (1 / TWO_PI) + (x < 0 ? -0.5 : 0.5));
    const r = (x - n * TWO_PI_HIGH) - n * TWO_PI_LOW;
    if (!(Math.abs(r) < PI * (1 - Math.pow(2, -30)))) return slow();
    return r === 0 ? (x < 0 ? -0 : 0) : r;
  }

  // A float phase into [-pi, pi], one rounded step of 2 pi at a time.
  function wrapPhase(p) {
    if (p === Infinity || p === -Infinity || Math.abs(p) > 134217728) p = Math.fround(remainderTwoPi(p));
    while (p < -PI) p = Math.fround(p + TWO_PI);
    while (p > PI) p = Math.fround(p - TWO_PI);
    return p;
  }

  function projectedFftLength(srate, minfreq) {
    const half = FFT_LENGTH_LIMIT / 2, q = (srate * 0.5) / (minfreq * 0.125);
    let p = 2;
    if (q >= half) p = half;
    else { const n = Math.trunc(q); while (p < n) p = 2 * p; }
    return 2 * p;
  }

  // Whether the page can write the edited file: it holds the header's
  // bytes and every peak of the whole file, whose records end cleanly.
  function canWriteMq() {
    const D = S.data, stats = S.summary.stats;
    return !!(S.peaks && D.header && !D.ranged && D.first === 0 && S.summary.records_end === 'clean' &&
      stats && stats.records === D.records);
  }

  // The edited file's bytes, or null where mqedit would refuse (a record
  // beyond the peak limit).
  function editedMq() {
    const D = S.data, P = S.peaks, E = S.edits;
    const head = decode(D.header, Uint8Array), hv = new DataView(head.buffer, head.length - 40, 40);
    const srate = hv.getFloat32(4, false), period = hv.getFloat32(20, false), nyquist = srate / 2;
    const steps = E.filter(function (e) { return (e.kind === 'transpose' || e.kind === 'gain') && e.value !== 0; })
      .map(function (e) {
        return { transpose: e.kind === 'transpose', tracks: e.tracks,
          factor: e.kind === 'transpose' ? Math.pow(2, e.value / 1200) : Math.pow(10, e.value / 20) };
      });
    const carry = steps.some(function (s) { return s.transpose; });
    const chosen = function (t) {
      return E.every(function (e) { return e.kind === 'delete' ? !e.tracks.has(t) : e.kind === 'keep' ? e.tracks.has(t) : true; });
    };
    const R = P.counts.length, n = P.amp0.length;
    // The peak each peak's link is followed from: the first link to reach it.
    const pred = new Int32Array(n).fill(-1), keptAt = new Int32Array(n).fill(-1);
    for (let k = 0; k + 1 < R; k++) {
      for (let i = P.start[k]; i < P.start[k + 1]; i++) {
        const link = P.link[i];
        if (link >= 1 && link <= P.counts[k + 1] && pred[P.start[k + 1] + link - 1] < 0) pred[P.start[k + 1] + link - 1] = i;
      }
    }
    const recs = [];   // record k at k + 1: kept peaks, then added ones
    const rec = function (k) { return recs[k + 1] || (recs[k + 1] = { kept: [], added: [] }); };
    const ended = new Set();
    let added = 0, everyPeak = true;
    const deaths = function (k, prev) {
      if (!prev) return;
      for (const d of prev.kept) {
        if (d.target !== -1 || d.amp === 0) continue;
        const cur = rec(k);
        const phase = wrapPhase(Math.fround(d.phase - d.freq * period * TWO_PI));
        d.target = -2 - cur.added.length;
        cur.added.push({ amp: 0, freq: d.freq, phase: phase, target: -1 });
        added++;
      }
    };
    for (let k = 0; k < R; k++) {
      let prev = recs[k];
      const cur = rec(k);
      for (let i = P.start[k]; i < P.start[k + 1]; i++) {
        const t = P.track[i];
        let freq = P.freq0[i], amp = P.amp0[i], kept = !ended.has(t) && chosen(t);
        for (let s = 0; kept && s < steps.length; s++) {
          if (!steps[s].tracks.has(t)) continue;
          if (!steps[s].transpose) { amp *= steps[s].factor; continue; }
          freq *= steps[s].factor;
          if (!(freq > 0 && freq < nyquist)) { ended.add(t); kept = false; }
        }
        if (!kept) { everyPeak = false; continue; }
        const p = { amp: Math.fround(amp), freq: Math.fround(freq), phase: P.phase[i], target: -1 };
        const pd = pred[i] >= 0 && prev ? keptAt[pred[i]] : -1;
        if (pd >= 0) {
          const before = prev.kept[pd];
          if (carry) p.phase = wrapPhase(Math.fround(remainderTwoPi(before.phase + PI * (before.freq + p.freq) * period)));
          before.target = cur.kept.length;
        } else if (p.amp !== 0) {
          if (!prev) prev = rec(k - 1);
          const phase = wrapPhase(Math.fround(p.phase - p.freq * period * -TWO_PI));
          prev.added.push({ amp: 0, freq: p.freq, phase: phase, target: cur.kept.length });
          added++;
        }
        keptAt[i] = cur.kept.length;
        cur.kept.push(p);
      }
      deaths(k, prev);
    }
    deaths(R, recs[R]);
    // Each record's order: an added peak before the first kept peak of a
    // higher frequency, the added ones among themselves by frequency.
    const list = recs.filter(function (r) { return r; });
    let size = head.length;
    for (const r of list) {
      const order = r.added.map(function (a, j) { return j; });
      order.sort(function (a, b) { return r.added[a].freq < r.added[b].freq ? -1 : r.added[b].freq < r.added[a].freq ? 1 : 0; });
      r.keptAt = []; r.addedAt = [];
      let i = 0, j = 0, at = 0;
      while (i < r.kept.length || j < order.length) {
        if (i < r.kept.length && (j === order.length || !(r.kept[i].freq > r.added[order[j]].freq))) r.keptAt[i++] = at++;
        else r.addedAt[order[j++]] = at++;
      }
      if (at > MAX_PEAKS) return null;
      size += 2 + 14 * at;
    }
    const bytes = new Uint8Array(size);
    bytes.set(head);
    const v = new DataView(bytes.buffer);
    let maxamp = 0, minfreq = Math.fround(100000), o = head.length;
    for (let q = 0; q < list.length; q++) {
      const r = list[q], next = list[q + 1], count = r.kept.length + r.added.length, amps = new Float32Array(count);
      const linkOf = function (p) {
        if (p.target === -1 || !next) return 0;
        return (p.target >= 0 ? next.keptAt[p.target] : next.addedAt[-2 - p.target]) + 1;
      };
      const put = function (at, p) {
        const b = o + 2 + 14 * at;
        amps[at] = p.amp;
        if (p.freq <= minfreq) minfreq = p.freq;
        v.setFloat32(b, p.amp, false); v.setFloat32(b + 4, p.freq, false); v.setFloat32(b + 8, p.phase, false);
        v.setInt16(b + 12, linkOf(p), false);
      };
      v.setUint16(o, count, false);
      r.kept.forEach(function (p, i) { put(r.keptAt[i], p); });
      r.added.forEach(function (p, j) { put(r.addedAt[j], p); });
      let sum = 0;
      for (let i = 0; i < count; i++) sum = Math.fround(sum + amps[i]);
      if (sum > maxamp) maxamp = sum;
      o += 2 + 14 * count;
    }
    // The header: the count of records always; the other figures where
    // the records differ from the input's.
    const h = new DataView(bytes.buffer, head.length - 40, 40);
    h.setInt32(36, list.length, false);
    if (added !== 0 || !everyPeak || steps.length !== 0) {
      let duration = h.getFloat32(8, false);
      if (R > 0) {
        const leftOut = recs[0] ? -1 : 0;   // a record put before the first
        if (leftOut !== 0) duration = Math.max(0, duration - leftOut * period);
      }
      h.setFloat32(8, duration, false);
      h.setFloat32(20, period, false);
      h.setFloat32(12, maxamp, false);
      const fftlen = projectedFftLength(srate, minfreq);
      h.setInt32(24, fftlen, false);
      h.setFloat32(16, srate / fftlen, false);
    }
    return bytes;
  }

  function saveMq() {
    if (!canWriteMq()) return;
    const bytes = editedMq();
    if (bytes === null) {
      document.getElementById('playing').textContent = 'a record would hold more than ' + MAX_PEAKS + ' peaks: no MQ file';
      return;
    }
    download(bytes, baseName() + '.edited.mq', 'application/octet-stream');
  }

  function numberOf(id) {
    const v = Number(document.getElementById(id).value);
    return isFinite(v) ? v : 0;
  }

  // --- zooming and moving -------------------------------------------------

  function setView(v) {
    S.view = clampView(v);
    redraw();
  }

  function zoomTime(factor, x) {
    const t = tOf(x), v = S.view;
    setView({ t0: t - (t - v.t0) * factor, t1: t + (v.t1 - t) * factor, f0: v.f0, f1: v.f1 });
  }

  function zoomFreq(factor, y) {
    const f = S.log ? fOf(y) : fOf(y), v = S.view;
    setView({ t0: v.t0, t1: v.t1, f0: Math.max(0, f - (f - v.f0) * factor), f1: f + (v.f1 - f) * factor });
  }

  function move(dx, dy) {
    const v = S.view;
    const dt = (v.t1 - v.t0) * dx, df = (v.f1 - v.f0) * dy;
    setView({ t0: v.t0 + dt, t1: v.t1 + dt, f0: v.f0 + df, f1: v.f1 + df });
  }

  function pointer(e) {
    const r = document.getElementById('overlay').getBoundingClientRect();
    return [e.clientX - r.left, e.clientY - r.top];
  }

  function onWheel(e) {
    e.preventDefault();
    const p = pointer(e);
    const delta = e.deltaY || e.deltaX;
    const factor = Math.pow(1.0015, delta * (e.deltaMode === 1 ? 30 : 1));
    if (e.shiftKey) zoomFreq(factor, p[1]);
    else zoomTime(factor, p[0]);
  }

  function onDown(e) {
    const p = pointer(e);
    const select = e.button === 0 && (e.ctrlKey || e.metaKey || S.boxMode);
    S.drag = { x: p[0], y: p[1], view: S.view, select: select, pan: e.button === 1 || (e.altKey && !select), moved: false };
    e.preventDefault();
  }

  // A drag along the time axis: a time range; a click there: play from it.
  function onAxisDown(e) {
    if (e.button !== 0) return;
    const p = pointer(e);
    S.drag = { x: p[0], y: 0, view: S.view, axis: true, moved: false };
    e.preventDefault();
  }

  function onMove(e) {
    S.mouse = { clientX: e.clientX, clientY: e.clientY };
    const p = pointer(e);
    const d = S.drag;
    if (!d) {
      if (p[0] >= 0 && p[1] >= 0 && p[0] <= S.width && p[1] <= S.height) hoverAt(p[0], p[1]);
      return;
    }
    if (Math.abs(p[0] - d.x) + (d.axis ? 0 : Math.abs(p[1] - d.y)) > 4) d.moved = true;
    if (!d.moved) return;
    if (d.axis) {
      S.range = { t0: tOf(Math.max(0, Math.min(d.x, p[0]))), t1: tOf(Math.min(S.width, Math.max(d.x, p[0]))) };
      drawOverlay();
      return;
    }
    if (d.pan) {
      const v = d.view;
      const dt = (p[0] - d.x) / S.width * (v.t1 - v.t0), df = (p[1] - d.y) / S.height * (v.f1 - v.f0);
      setView({ t0: v.t0 - dt, t1: v.t1 - dt, f0: v.f0 + df, f1: v.f1 + df });
      return;
    }
    const box = document.getElementById('box');
    box.hidden = false;
    box.style.left = (MARGIN_LEFT + Math.min(d.x, p[0])) + 'px';
    box.style.top = (MARGIN_TOP + Math.min(d.y, p[1])) + 'px';
    box.style.width = Math.abs(p[0] - d.x) + 'px';
    box.style.height = Math.abs(p[1] - d.y) + 'px';
  }

  function onUp(e) {
    const d = S.drag;
    if (!d) return;
    S.drag = null;
    const p = pointer(e);
    document.getElementById('box').hidden = true;
    if (d.axis) {
      if (!d.moved) { playFrom(tOf(Math.max(0, Math.min(S.width, p[0])))); return; }
      applySelection(tracksSounding(S.range.t0, S.range.t1), selectHow(e));
      return;
    }
    if (!d.moved) { selectAt(p[0], p[1], e.shiftKey); return; }
    if (d.pan) return;
    const x0 = Math.min(d.x, p[0]), x1 = Math.max(d.x, p[0]);
    const y0 = Math.min(d.y, p[1]), y1 = Math.max(d.y, p[1]);
    if (d.select) {
      S.lastBox = { t0: tOf(x0), t1: tOf(x1), f0: fOf(y1), f1: fOf(y0) };
      applySelection(tracksThrough(x0, y0, x1, y1), selectHow(e));
      return;
    }
    setView({ t0: tOf(x0), t1: tOf(x1), f0: Math.max(0, fOf(y1)), f1: fOf(y0) });
  }

  function onKey(e) {
    if (e.target && e.target.tagName === 'INPUT' && e.key !== ' ') return;
    const c = [S.width / 2, S.height / 2];
    if ((e.ctrlKey || e.metaKey) && !/^[zZyY]$/.test(e.key)) return;
    switch (e.key) {
    case '+': case '=': zoomTime(0.5, c[0]); break;
    case '-': case '_': case '\u2212': zoomTime(2, c[0]); break;
    case ']': zoomFreq(0.5, c[1]); break;
    case '[': zoomFreq(2, c[1]); break;
    case 'ArrowLeft': move(-0.25, 0); break;
    case 'ArrowRight': move(0.25, 0); break;
    case 'ArrowUp': move(0, 0.25); break;
    case 'ArrowDown': move(0, -0.25); break;
    case '0': setView(S.whole); break;
    case 'l': case 'L': setLog(!S.log); break;
    case 'n': case 'N': setNotes(!S.notes); break;
    case 'u': case 'U': if (S.underlay) { S.showUnderlay = !S.showUnderlay; redraw(); } break;
    case 'f': case 'F': togglePanel(); break;
    case '?': toggleHelp(); break;
    case 'Escape':
      if (!document.getElementById('help').hidden) { toggleHelp(); break; }
      S.selected.clear(); S.range = null; drawOverlay(); showSelection(); break;
    case 'b': case 'B': setBoxMode(!S.boxMode); break;
    case ' ': togglePlay(); break;
    case 'o': case 'O': setLoop(!S.loop); break;
    case 'a': case 'A': setSource(!S.hearSource); break;
    case 'm': case 'M': toggleSet(S.muted); break;
    case 'Delete': case 'Backspace': addEdit({ kind: 'delete' }); break;
    case 'k': case 'K': addEdit({ kind: 'keep' }); break;
    case 't': case 'T': addEdit({ kind: 'transpose', value: numberOf('cents') }); break;
    case 'g': case 'G': addEdit({ kind: 'gain', value: numberOf('db') }); break;
    case 'z': case 'Z': if (!(e.ctrlKey || e.metaKey)) return; if (e.shiftKey) redoEdit(); else undo(); break;
    case 'y': case 'Y': if (!(e.ctrlKey || e.metaKey)) return; redoEdit(); break;
    case 's': case 'S': toggleSet(S.solo); break;
    default: return;
    }
    e.preventDefault();
  }

  function setLog(on) {
    S.log = on;
    document.getElementById('log').checked = on;
    redraw();
  }

  function setLoop(on) {
    S.loop = on;
    document.getElementById('loop').checked = on;
    if (S.playing && S.playing.mix.node) S.playing.mix.node.loop = on;
    if (on && S.playing && synthDone(S.playing.st)) {
      for (const source of S.playing.sources) source.onended = null;
      pump(S.playing);
    }
  }

  // A/B: the source's own samples in place of the tracks, or the tracks;
  // while playing, switched at once at the same place.
  function setSource(on) {
    if (!S.source) return;
    S.hearSource = on;
    document.getElementById('source').checked = on;
    if (S.playing) {
      switchMix(S.playing.mix, S.playing.ctx.currentTime, on);
      S.playing.text = playingText(S.playing);
      showSelection();
    }
  }

  function setBoxMode(on) {
    S.boxMode = on;
    document.getElementById('boxmode').checked = on;
  }

  function setNotes(on) {
    S.notes = on;
    document.getElementById('notes').checked = on;
    document.getElementById('yname').textContent = on ? 'frequency (note)' : 'frequency (Hz)';
    redraw();
  }

  function toggleHelp() {
    const help = document.getElementById('help');
    help.hidden = !help.hidden;
  }

  function togglePanel() {
    document.getElementById('panel').classList.toggle('closed');
    layout();
  }

  // --- listening ----------------------------------------------------------

  function soundRate() {
    const r = S.data.srate;
    return r >= 8000 && r <= 192000 ? Math.round(r) : 44100;
  }

  // The first sample n with n / rate >= k * period.
  function firstSample(rate, k) {
    const t = (S.data.first + k) * S.data.period;
    let n = Math.ceil(t * rate);
    if ((n - 1) / rate >= t) n -= 1;
    return n;
  }

  // What space plays: the records from time `from` to the end of the view;
  // or those of the time range; or the records the selected tracks span;
  // or those of the view. Records are counted from the first shown.
  function playRange(from) {
    const D = S.data;
    const within = function (t0, t1) {
      return [Math.max(0, Math.ceil(recordOfTime(t0) - 1e-9)), Math.min(D.records - 1, Math.floor(recordOfTime(t1) + 1e-9))];
    };
    if (from !== undefined) return within(from, Math.max(from, S.view.t1));
    if (S.range) return within(S.range.t0, S.range.t1);
    if (S.selected.size === 0) return within(S.view.t0, S.view.t1);
    let ka = Infinity, kb = -Infinity;
    if (S.peaks) {
      for (const i of tracksPeaks(S.selected)) {
        ka = Math.min(ka, S.peaks.record[i]);
        kb = Math.max(kb, S.peaks.record[i]);
      }
    } else if (S.pyramid.length > 0) {
      const L = S.pyramid[S.level];
      for (let c = 0; c < L.counts.length; c++) {
        for (let s = L.start[c]; s < L.start[c + 1]; s++) {
          if (!S.selected.has(L.track[s])) continue;
          ka = Math.min(ka, Math.max(0, (c - 1) * L.per));
          kb = Math.max(kb, Math.min((c + 1) * L.per - 1, D.records - 1));
        }
      }
    }
    return ka <= kb ? [ka, kb] : [0, -1];
  }

  // One segment of running phase: amplitude and frequency linear over T
  // seconds from (a0, f0) to (a1, f1), the phase starting at `cycles`; adds
  // the samples n0 .. n1 - 1 (absolute) into out, whose sample 0 is base.
  function addSegment(out, base, rate, n0, n1, tk, T, a0, a1, f0, f1, cycles) {
    for (let n = n0; n < n1; n++) {
      const t = n / rate - tk;
      const c = cycles + f0 * t + (f1 - f0) * t * t / (2 * T);
      out[n - base] += (a0 + (a1 - a0) * t / T) * Math.cos(2 * Math.PI * (c - Math.floor(c)));
    }
  }

  // The sound of records ka to kb at file amplitudes, as mqsynth --no-phase
  // renders them (every link of record k into k + 1 is one segment over the
  // samples from t(k) to t(k + 1)), rendered in pieces: beginSynth sets out,
  // each synthPiece renders the next whole records (or whole columns of the
  // pyramid's level) of about `seconds`, carrying the phases on. hears(track)
  // says whether a track sounds; null for every track.
  function beginSynth(ka, kb, hears) {
    const D = S.data, rate = soundRate();
    const kEnd = Math.max(ka, Math.min(kb, ka + Math.floor(PLAY_SECONDS_MAX / D.period)));
    const st = { ka: ka, kb: kb, kEnd: kEnd, rate: rate, hears: hears, cut: kEnd < kb,
      base: firstSample(rate, ka), end: firstSample(rate, kEnd), k: ka, cycles: new Float64Array(0),
      carried: new Map(), L: null, c: 0 };
    st.at = st.base;
    if (!S.peaks) {
      if (S.pyramid.length === 0) st.end = st.base;
      else { st.L = S.pyramid[S.level]; st.c = Math.floor(ka / st.L.per); }
    }
    return st;
  }

  function synthDone(st) {
    return st.at >= st.end;
  }

  function synthPiece(st, seconds) {
    const D = S.data, rate = st.rate, T = D.period, nyquist = rate / 2, from = st.at;
    const hears = st.hears;
    let out;
    if (S.peaks) {
      const P = S.peaks;
      const k2 = Math.min(st.kEnd, st.k + Math.max(1, Math.ceil(seconds / T)));
      out = new Float32Array(firstSample(rate, k2) - from);
      const sounds = function (i) {
        return P.gone[i] === 0 && isFinite(P.amp[i]) && isFinite(P.freq[i]) && isFinite(P.phase[i]) &&
          Math.abs(P.freq[i]) < nyquist;
      };
      let cycles = st.cycles, next;
      for (let k = st.k; k < k2; k++) {
        const n0 = firstSample(rate, k), n1 = firstSample(rate, k + 1);
        if (cycles.length !== P.counts[k]) { cycles = new Float64Array(P.counts[k]).fill(NaN); }
        next = new Float64Array(P.counts[k + 1]).fill(NaN);
        for (let i = P.start[k]; i < P.start[k + 1]; i++) {
          const link = P.link[i];
          if (link < 1 || link > P.counts[k + 1] || !sounds(i)) continue;
          const j = P.start[k + 1] + link - 1;
          if (!sounds(j)) continue;
          let start = cycles[i - P.start[k]];
          if (isNaN(start)) start = P.phase[i] / (2 * Math.PI);
          next[j - P.start[k + 1]] = start + P.freq[i] * T + (P.freq[j] - P.freq[i]) * T / 2;
          if (hears && !hears(P.track[i])) continue;
          addSegment(out, from, rate, n0, n1, (D.first + k) * T, T, P.amp[i], P.amp[j], P.freq[i], P.freq[j], start);
        }
        cycles = next;
      }
      st.cycles = cycles;
      st.k = k2;
      st.at = firstSample(rate, k2);
      return { from: from, samples: out };
    }
    const L = st.L, last = D.records - 1;
    const lastOf = function (col) { return Math.min((col + 1) * L.per - 1, last); };
    const cEnd = Math.min(Math.floor(st.kEnd / L.per), L.counts.length - 1);
    const c2 = Math.min(cEnd + 1, st.c + Math.max(1, Math.ceil(seconds / (T * L.per))));
    const until = c2 > cEnd ? st.end : Math.min(st.end, Math.max(from, Math.ceil(timeOfRecord(lastOf(c2 - 1)) * rate)));
    out = new Float32Array(until - from);
    for (let c = st.c; c < c2; c++) {
      for (let s = L.start[c]; s < L.start[c + 1]; s++) {
        const track = L.track[s];
        if (L.gone[s] || (hears && !hears(track))) continue;
        const e = stepEnds(L, c, s);
        if (!(e[2] > e[0]) || e[1] >= nyquist || e[3] >= nyquist) continue;
        const amp = D.ampRef * Math.pow(10, stepDb(L, s) / 20);
        const before = st.carried.get(track);
        const joined = before && Math.abs(before[0] - e[0]) < T / 2;
        const a0 = joined ? before[1] : 0, cyc = joined ? before[2] : 0;
        const n0 = Math.max(from, Math.ceil(e[0] * rate)), n1 = Math.min(until, Math.ceil(e[2] * rate));
        const span = e[2] - e[0];
        addSegment(out, from, rate, n0, n1, e[0], span, a0, amp, e[1], e[3], cyc);
        st.carried.set(track, [e[2], amp, cyc + e[1] * span + (e[3] - e[1]) * span / 2]);
      }
    }
    st.c = c2;
    st.at = until;
    return { from: from, samples: out };
  }

  function peakOf(samples) {
    let peak = 0;
    for (let n = 0; n < samples.length; n++) peak = Math.max(peak, Math.abs(samples[n]));
    return peak;
  }

  // The whole sound of records ka to kb in one buffer, with the gain that
  // keeps it under full scale.
  function synthesize(ka, kb, hears) {
    const st = beginSynth(ka, kb, hears);
    const out = new Float32Array(Math.max(0, st.end - st.base));
    while (!synthDone(st)) {
      const piece = synthPiece(st, 5);
      out.set(piece.samples, piece.from - st.base);
    }
    const peak = peakOf(out);
    return { rate: st.rate, samples: out, start: timeOfRecord(ka), base: st.base, peak: peak, cut: st.cut,
      gain: peak > 1 ? 0.891 / peak : 1 };
  }

  // Which tracks sound: the selection, or every track when none is
  // selected; less the muted ones, and only the soloed ones while any is.
  function hearing() {
    const sel = S.selected.size ? S.selected : null, muted = S.muted, solo = S.solo;
    if (!sel && muted.size === 0 && solo.size === 0) return null;
    return function (t) { return (!sel || sel.has(t)) && !muted.has(t) && (solo.size === 0 || solo.has(t)); };
  }

  function render() {
    const range = playRange();
    return synthesize(range[0], range[1], hearing());
  }

  // The sound of render() through the same Web Audio graph as playing it,
  // rendered offline: resolves to its rate, samples and gain.
  function renderOffline() {
    const sound = render();
    const length = Math.max(1, sound.samples.length);
    const ctx = new OfflineAudioContext(1, length, sound.rate);
    connect(ctx, sound).start();
    return ctx.startRendering().then(function (buffer) {
      return { rate: sound.rate, gain: sound.gain, samples: Array.from(buffer.getChannelData(0)) };
    });
  }

  // The sound space would play with the source heard from switchAt seconds
  // on (the tracks before), through the graph of playing, rendered offline:
  // resolves to the rate, the first sample's time, the tracks' gain and the
  // samples.
  function renderSwitched(switchAt) {
    const sound = render();
    const length = Math.max(1, sound.samples.length);
    const ctx = new OfflineAudioContext(1, length, sound.rate);
    const mix = abMix(ctx, { base: sound.base, end: sound.base + sound.samples.length, rate: sound.rate }, 0, false);
    connect(ctx, sound, mix.tracks).start();
    switchMix(mix, switchAt, true);
    return ctx.startRendering().then(function (buffer) {
      return { rate: sound.rate, start: sound.base / sound.rate, gain: sound.gain,
        samples: Array.from(buffer.getChannelData(0)) };
    });
  }

  // The source's samples over the tracks' sound of st (its samples st.base
  // to st.end at st.rate), as a buffer of ctx beginning where it begins.
  function sourceBuffer(ctx, st) {
    const X = S.source, length = (st.end - st.base) / st.rate;
    const n = Math.max(1, Math.round(length * X.rate)), j0 = Math.round((st.base / st.rate - X.start) * X.rate);
    const out = new Float32Array(n);
    for (let i = Math.max(0, -j0); i < n && j0 + i < X.samples.length; i++) out[i] = X.samples[j0 + i] / 32768;
    const buffer = ctx.createBuffer(1, n, X.rate);
    buffer.copyToChannel(out, 0);
    return buffer;
  }

  // Two gains into ctx's output, the tracks' and the source's, the source's
  // open when `source`; the source starts at `when` with the tracks' first
  // sample.
  function abMix(ctx, st, when, source) {
    const mix = { tracks: ctx.createGain(), source: ctx.createGain(), node: null, when: when };
    mix.tracks.connect(ctx.destination);
    mix.source.connect(ctx.destination);
    source = !!(S.source && source);
    mix.tracks.gain.value = source ? 0 : 1;
    mix.source.gain.value = source ? 1 : 0;
    if (S.source) {
      mix.node = ctx.createBufferSource();
      mix.node.buffer = sourceBuffer(ctx, st);
      mix.node.loop = !!S.loop;
      mix.node.connect(mix.source);
      mix.node.start(when);
    }
    return mix;
  }

  function switchMix(mix, at, source) {
    source = !!(S.source && source);
    mix.tracks.gain.setValueAtTime(source ? 0 : 1, at);
    mix.source.gain.setValueAtTime(source ? 1 : 0, at);
  }

  function connect(ctx, sound, into) {
    const buffer = ctx.createBuffer(1, Math.max(1, sound.samples.length), sound.rate);
    buffer.copyToChannel(sound.samples, 0);
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    const gain = ctx.createGain();
    gain.gain.value = sound.gain;
    source.connect(gain).connect(into || ctx.destination);
    return source;
  }

  function stopPlaying() {
    if (!S.playing) return;
    const p = S.playing;
    S.playing = null;
    clearTimeout(p.timer);
    for (const source of p.sources.concat(p.mix.node ? [p.mix.node] : [])) {
      try { source.stop(); } catch (err) { /* already ended */ }
    }
    showSelection();
    drawOverlay();
  }

  // Renders and queues pieces while less than PLAY_AHEAD seconds are
  // queued, for at most 25 ms at a time, then comes back: the sound starts
  // with its first piece and the rest is rendered while it plays. A piece
  // louder than full scale turns the sound down from its start on.
  function pump(p) {
    if (S.playing !== p) return;
    const began = performance.now();
    for (;;) {
      if (synthDone(p.st) && S.loop) p.st = beginSynth(p.st.ka, p.st.kb, p.st.hears);
      if (synthDone(p.st) || p.next - p.ctx.currentTime >= PLAY_AHEAD || performance.now() - began >= 25) break;
      const piece = synthPiece(p.st, p.sources.length === 0 ? 0.1 : 0.5);
      if (piece.samples.length === 0) continue;
      const peak = peakOf(piece.samples);
      if (peak * p.gainValue > 1) {
        p.gainValue = 0.891 / peak;
        p.gain.gain.setValueAtTime(p.gainValue, p.next);
      }
      const buffer = p.ctx.createBuffer(1, piece.samples.length, p.st.rate);
      buffer.copyToChannel(piece.samples, 0);
      const source = p.ctx.createBufferSource();
      source.buffer = buffer;
      source.connect(p.gain);
      source.start(p.next);
      p.next += piece.samples.length / p.st.rate;
      p.sources.push(source);
      if (p.sources.length > 64) p.sources.shift();
      if (p.firstSound === undefined) {
        p.firstSound = performance.now() - p.pressed + (p.began - p.ctx.currentTime) * 1000;
        S.timings.firstSound = p.firstSound;
      }
    }
    if (!synthDone(p.st)) p.timer = setTimeout(pump, 20, p);
    else if (p.sources.length === 0) stopPlaying();
    else p.sources[p.sources.length - 1].onended = function () { if (S.playing === p) stopPlaying(); };
  }

  function playingText(p) {
    const st = p.st, seconds = (st.end - st.base) / st.rate;
    return 'playing ' + seconds.toFixed(2) + ' s of ' + (S.source && S.hearSource ? 'the source' : p.what) +
      (st.cut ? ' (the first ' + PLAY_SECONDS_MAX + ' s)' : '') + '; space stops' + (S.source ? ', A switches' : '');
  }

  function togglePlay() {
    if (S.playing) { stopPlaying(); return; }
    startPlaying(playRange());
  }

  function playFrom(t) {
    stopPlaying();
    startPlaying(playRange(t));
  }

  function startPlaying(range) {
    const pressed = performance.now();
    if (!S.data.timed) {
      document.getElementById('playing').textContent = 'no frame_period in the header: nothing to play by';
      return;
    }
    const st = beginSynth(range[0], range[1], hearing());
    if (synthDone(st)) {
      document.getElementById('playing').textContent = 'nothing to play here';
      return;
    }
    if (!S.audio) S.audio = new AudioContext();
    const ctx = S.audio;
    if (ctx.state === 'suspended') ctx.resume();
    const began = ctx.currentTime + 0.03;
    const mix = abMix(ctx, st, began, S.hearSource);
    const gain = ctx.createGain();
    gain.connect(mix.tracks);
    const p = {
      ctx: ctx, st: st, gain: gain, gainValue: 1, sources: [], began: began, next: began, pressed: pressed, mix: mix,
      start: st.base / st.rate, cursor: st.base / st.rate, what: S.selected.size ? count(S.selected.size, 'selected track') : 'the view',
    };
    p.text = playingText(p);
    S.playing = p;
    pump(p);
    showSelection();
    const tick = function () {
      if (S.playing !== p) return;
      const length = (p.st.end - p.st.base) / p.st.rate;
      p.cursor = p.start + Math.max(0, ctx.currentTime - began) % Math.max(length, 1e-9);
      drawOverlay();
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }

  // --- the panel ----------------------------------------------------------

  function valueText(v) {
    if (v === null) return 'none';
    if (typeof v === 'object' && v.escaped !== undefined) return v.escaped + ' (not UTF-8)';
    return String(v);
  }

  function table(rows) {
    const t = document.createElement('table');
    for (const row of rows) {
      const tr = t.insertRow();
      tr.insertCell().textContent = row[0];
      tr.insertCell().textContent = row[1];
    }
    return t;
  }

  // Rows for a JSON object: nested objects as dotted names.
  function rowsOf(object, prefix, rows) {
    for (const key of Object.keys(object)) {
      const v = object[key];
      if (v !== null && typeof v === 'object' && v.escaped === undefined && !Array.isArray(v))
        rowsOf(v, prefix + key + '.', rows);
      else rows.push([prefix + key, valueText(v)]);
    }
    return rows;
  }

  function fillPanel() {
    const J = S.summary;
    const header = document.getElementById('header'), stats = document.getElementById('stats');
    const rows = [['file', String(J.file)]];
    if (J.header) {
      const strings = J.header.strings || [];
      strings.forEach(function (s, i) { rows.push(['string ' + (i + 1), valueText(s)]); });
      rowsOf(J.header.values || {}, '', rows);
      rows.push(['header length', String(J.header.length)]);
    }
    header.appendChild(table(rows));
    const srows = J.stats ? rowsOf(J.stats, '', []) : [];
    if (J.records_end !== undefined) srows.push(['records end', String(J.records_end)]);
    stats.appendChild(table(srows));
    const maxamp = J.header && J.header.values ? J.header.values.maxamp : null;
    S.summaryMaxamp = typeof maxamp === 'number' && maxamp > 0;
  }

  // --- layout and start ---------------------------------------------------

  function layout() {
    S.noteHeight = document.getElementById('note').offsetHeight;
    const view = document.getElementById('view');
    const w = Math.max(100, view.clientWidth - MARGIN_LEFT - MARGIN_RIGHT);
    const h = Math.max(80, view.clientHeight - MARGIN_TOP - MARGIN_BOTTOM);
    S.width = w;
    S.height = h;
    S.ratio = window.devicePixelRatio || 1;
    for (const id of ['tracks', 'overlay']) {
      const c = document.getElementById(id);
      c.width = Math.round(w * S.ratio);
      c.height = Math.round(h * S.ratio);
      c.style.width = w + 'px';
      c.style.height = h + 'px';
    }
    const xaxis = document.getElementById('xaxis'), yaxis = document.getElementById('yaxis');
    xaxis.style.left = MARGIN_LEFT + 'px'; xaxis.style.top = (MARGIN_TOP + h) + 'px';
    xaxis.style.width = w + 'px'; xaxis.style.height = '20px';
    yaxis.style.left = '0px'; yaxis.style.top = MARGIN_TOP + 'px';
    yaxis.style.width = MARGIN_LEFT + 'px'; yaxis.style.height = h + 'px';
    const xname = document.getElementById('xname');
    xname.style.left = (MARGIN_LEFT + w / 2 - 40) + 'px'; xname.style.top = (MARGIN_TOP + h + 18) + 'px';
    document.getElementById('yname').style.top = (MARGIN_TOP + h / 2 + 45) + 'px';
    redraw();
  }

  function start() {
    const began = performance.now();
    S.summary = JSON.parse(document.getElementById('mq-summary').textContent);
    const D = JSON.parse(document.getElementById('mq-data').textContent);
    S.data = D;
    if (D.form === 'peaks') { S.peaks = loadPeaks(D); S.pyramid = null; }
    else {
      S.peaks = null;
      S.pyramid = loadPyramid(D);
      S.columns = { peaks: decode(D.columnPeaks || '', Uint32Array), links: decode(D.columnLinks || '', Uint32Array) };
      if (D.seeds && D.header && D.seeds.offsets.length > 0) {
        const Z = { every: D.seeds.every, offsets: D.seeds.offsets, counts: decode(D.seeds.counts, Uint32Array),
          tracks: decode(D.seeds.tracks, Int32Array), fileBytes: D.seeds.fileBytes, header: decode(D.header, Uint8Array) };
        Z.trackStart = new Float64Array(Z.offsets.length + 1);
        for (let i = 0; i < Z.offsets.length; i++) Z.trackStart[i + 1] = Z.trackStart[i] + Z.counts[2 * i + 1];
        S.seeds = Z;
        document.getElementById('file-control').hidden = false;
      }
      delete D.seeds;
    }
    delete D.counts; delete D.amp; delete D.freq; delete D.phase; delete D.link; delete D.track; delete D.levels;
    delete D.columnPeaks; delete D.columnLinks;
    if (D.underlay) {
      S.underlay = { rows: D.underlay.rows, top: D.underlay.top, rate: D.underlay.rate, frames: D.underlay.frames,
        levels: D.underlay.levels.map(function (L) { return { per: L.recordsPerColumn, cells: decode(L.cells, Uint8Array) }; }) };
      S.showUnderlay = true;
      delete D.underlay;
    }
    if (D.source && D.source.held) {
      S.source = { rate: D.source.rate, start: D.source.start, step: D.source.step, seconds: D.source.seconds,
        samples: decode(D.source.samples, Int16Array) };
      document.getElementById('source-control').hidden = false;
    }
    S.sourceNote = D.source || null;
    delete D.source;
    S.timings.decode = performance.now() - began;
    document.getElementById('xname').textContent = D.timed ? 'time (s)' : 'record (no frame_period in the header)';
    fillPanel();
    drawKey();
    S.whole = wholeView();
    S.view = S.whole;
    const overlay = document.getElementById('overlay');
    overlay.addEventListener('wheel', onWheel, { passive: false });
    overlay.addEventListener('mousedown', onDown);
    document.getElementById('xaxis').addEventListener('mousedown', onAxisDown);
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    overlay.addEventListener('mouseleave', function () {
      if (!S.drag) { S.mouse = null; S.hovered = null; S.hoverTrack = 0; drawOverlay(); }
    });
    window.addEventListener('keydown', onKey);
    window.addEventListener('resize', layout);
    document.getElementById('log').addEventListener('change', function (e) { setLog(e.target.checked); });
    document.getElementById('notes').addEventListener('change', function (e) { setNotes(e.target.checked); });
    document.getElementById('boxmode').addEventListener('change', function (e) { setBoxMode(e.target.checked); });
    document.getElementById('loop').addEventListener('change', function (e) { setLoop(e.target.checked); });
    document.getElementById('source').addEventListener('change', function (e) { e.target.blur(); setSource(e.target.checked); });
    document.getElementById('mqfile').addEventListener('change', function (e) { e.target.blur(); giveFile(e.target.files[0]); });
    window.addEventListener('dragover', function (e) { e.preventDefault(); });
    window.addEventListener('drop', function (e) {
      e.preventDefault();
      if (S.seeds && e.dataTransfer && e.dataTransfer.files.length) giveFile(e.dataTransfer.files[0]);
    });
    const button = function (id, what) {
      document.getElementById(id).addEventListener('click', function (e) { e.target.blur(); what(); });
    };
    button('delete', function () { addEdit({ kind: 'delete' }); });
    button('keep', function () { addEdit({ kind: 'keep' }); });
    button('transpose', function () { addEdit({ kind: 'transpose', value: numberOf('cents') }); });
    button('gain', function () { addEdit({ kind: 'gain', value: numberOf('db') }); });
    button('undo', undo);
    button('redo', redoEdit);
    button('save', saveEdits);
    button('savemq', saveMq);
    button('wav', saveWav);
    showEdits();
    document.getElementById('mute').addEventListener('click', function (e) { e.target.blur(); toggleSet(S.muted); });
    document.getElementById('solo').addEventListener('click', function (e) { e.target.blur(); toggleSet(S.solo); });
    document.getElementById('reset').addEventListener('click', function () { setView(S.whole); });
    document.getElementById('play').addEventListener('click', function (e) { e.target.blur(); togglePlay(); });
    document.getElementById('clear').addEventListener('click', function () {
      S.selected.clear(); S.range = null; drawOverlay(); showSelection();
    });
    document.getElementById('panel-toggle').addEventListener('click', togglePanel);
    document.getElementById('help-toggle').addEventListener('click', function (e) { e.target.blur(); toggleHelp(); });
    drawNote();   // before the layout, which gives the view the height the note leaves
    layout();
    S.timings.firstDraw = performance.now() - began;
    document.body.dataset.ready = '1';
  }

  // A handle for scripts driving the page (its tests among them): where a
  // value lies on the view, and the sound space would play.
  window.mqPage = {
    state: S,
    pixelOf: function (t, f) {
      const r = document.getElementById('overlay').getBoundingClientRect();
      return { x: r.left + xOf(t), y: r.top + yOf(f) };
    },
    render: render,
    playRange: function () { return playRange(); },
    editFileText: editFileText,
    editedMq: function () { const b = canWriteMq() ? editedMq() : null; return b && Array.from(b); },
    noteText: noteText,
    remainderTwoPi: remainderTwoPi,
    renderOffline: renderOffline,
    renderSwitched: renderSwitched,
    // Every peak read from the file for records a to b (as the page counts
    // them), when the last drawing drew them: [record, position from 1,
    // track, freq, amp, link] each.
    detailPeaks: function (a, b) {
      const P = S.detail;
      if (!P || !S.detailDrawn) return null;
      const out = [];
      for (let k = Math.max(a, P.ka); k <= Math.min(b, P.kb); k++) {
        for (let i = P.start[k]; i < P.start[k + 1]; i++) out.push([k, i - P.start[k] + 1, P.track[i], P.freq[i], P.amp[i], P.link[i]]);
      }
      return { ka: P.ka, kb: P.kb, peaks: out };
    },
    setSource: setSource,
    playPosition: function () {
      const p = S.playing;
      if (!p) return null;
      const X = S.source, node = p.mix.node;
      return { time: p.ctx.currentTime, tracks: p.start + (p.ctx.currentTime - p.began), source: !!(X && S.hearSource),
        tracksGain: p.mix.tracks.gain.value, sourceGain: p.mix.source.gain.value,
        began: p.began, sourceBegan: node ? p.mix.when : null, sourceFirst: node ? node.buffer.length : 0 };
    },
    redraw: redraw,
    setView: setView,
  };

  start();
})();
