// The page of the calculator in Debian's headless Chromium: the window as the stored
// layout gives it, its keys and its error box, and its clicks byte for byte against
// the native build's waterlevel-calc (--batch) and the example clicks of the core.
//
// Environment: WATERLEVEL_CALC (the native program), WATERLEVEL_PAGE (the page's
// file), WATERLEVEL_LAYOUT (the .ui), WATERLEVEL_CLICK_TABLE (the example clicks as
// JSON lines), WATERLEVEL_WEB_SHOTS (where the screenshots go).

import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const calc = env('WATERLEVEL_CALC');
const pageUrl = pathToFileURL(env('WATERLEVEL_PAGE')).href;
const shots = env('WATERLEVEL_WEB_SHOTS');
const clickTable = readFileSync(env('WATERLEVEL_CLICK_TABLE'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
const layout = readFileSync(env('WATERLEVEL_LAYOUT'), 'utf8');
const unknown = 'неизвестно';
const deadline = { timeout: 20000 };

// The controls of the stored layout with their geometry, in creation order.
const storedControls = [...layout.matchAll(
  /<widget class="(\w+)" name="(\w+)">\s*<property name="geometry">\s*<rect>\s*<x>(\d+)<\/x>\s*<y>(\d+)<\/y>\s*<width>(\d+)<\/width>\s*<height>(\d+)<\/height>/g,
)].map(([, kind, name, x, y, width, height]) => ({ kind, name, x: +x, y: +y, width: +width, height: +height }));

// The native program's answers to clicks, one {label10, label12, error} each.
const oracle = (clicks, decimal, thousand) => {
  const input = clicks.map((texts) => JSON.stringify(texts)).join('\n') + '\n';
  const run = spawnSync(calc, ['--decimal-separator', decimal, '--thousand-separator', thousand, '--batch'],
    { input, maxBuffer: 1 << 28 });
  assert.equal(run.status, 0, `waterlevel-calc --batch: ${run.stderr}`);
  const lines = run.stdout.toString('utf8').trim().split('\n');
  assert.equal(lines.length, clicks.length);
  return lines.map((line) => JSON.parse(line));
};

// The separators that each browser locale gives the page, and the clicks' texts in it.
const locales = [
  { locale: 'en-US', decimal: '.', thousand: ',' },
  { locale: 'de-DE', decimal: ',', thousand: '.' },
  // Its group separator is a no-break space, not ASCII: the default "," stays.
  { locale: 'ru-RU', decimal: ',', thousand: ',' },
  // Neither separator is ASCII ("٫" and "٬"): both defaults stay.
  { locale: 'fa-IR', decimal: '.', thousand: ',' },
];

let browser;
const whichChromium = () => execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'],
  { encoding: 'utf8' }).trim();

before(async () => {
  mkdirSync(shots, { recursive: true });
  browser = await puppeteer.launch({
    executablePath: whichChromium(),
    headless: true,
    // Chromium's sandbox refuses to start as root.
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
});
after(async () => { if (browser) await browser.close(); });

// A fresh page in its own browser context with the given locale; `beforeLoad` runs in
// the page before any script of its own.
const openPage = async (locale, url = pageUrl, beforeLoad = null) => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  // Offline: the page asks for nothing but its own two files and the module inside one.
  const own = [url, new URL('waterlevel-core.js', url).href];
  page.on('request', (request) => {
    const asked = request.url();
    if (!own.includes(asked) && !asked.startsWith('data:application/octet-stream;base64,')) {
      errors.push(`requested ${asked.slice(0, 200)}`);
    }
  });
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setLocaleOverride', { locale });
  await page.setViewport({ width: 641, height: 254 });
  await page.goto(url);
  page.errors = errors;
  page.cdp = cdp;
  page.close = async () => context.close();
  return page;
};

// Runs `body` on a fresh page, which must show no script error and ask for nothing
// beyond its own files.
const withPage = async (locale, body, url, beforeLoad) => {
  const page = await openPage(locale, url, beforeLoad);
  try {
    await body(page);
    assert.deepEqual(page.errors, [], 'no script error in the page');
  } finally {
    await page.close();
  }
};

const state = (page) => page.evaluate(() => {
  const box = document.getElementById('ErrorBox');
  return {
    label10: document.getElementById('Label10').textContent,
    label12: document.getElementById('Label12').textContent,
    box: box.open ? document.getElementById('ErrorBoxText').textContent : null,
    focus: document.activeElement ? document.activeElement.id : null,
  };
});
const selection = (page, id) => page.$eval(`#${id}`, (e) => [e.selectionStart, e.selectionEnd, e.value.length]);
const focused = (page) => page.evaluate(() => document.activeElement.id);
const press = async (page, key, modifier) => {
  if (modifier) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  if (modifier) await page.keyboard.up(modifier);
};
const waitForState = async (page, expected) => {
  try {
    await page.waitForFunction((want) => {
      const box = document.getElementById('ErrorBox');
      return document.getElementById('Label10').textContent === want.label10
        && document.getElementById('Label12').textContent === want.label12
        && (box.open ? document.getElementById('ErrorBoxText').textContent : null) === want.box;
    }, deadline, expected);
  } catch (error) {
    assert.deepEqual(await state(page), expected, 'the page did not come to the expected state');
    throw error;
  }
};
const boxText = (message) => `${message !== '' && !message.endsWith('.') ? message + '.' : message}\n\n`
  + 'Press OK to ignore and risk data corruption.\nPress Cancel to kill the program.';

// The clicks run in the page itself: the texts put into the edit boxes, the button
// clicked, the labels and the error box read, and the box answered with OK. Returns
// what the page showed after each click, and the milliseconds all took.
const clickInPage = (page, clicks) => page.evaluate((clicks) => {
  const edits = ['Edit1', 'Edit2', 'Edit3', 'Edit4'].map((id) => document.getElementById(id));
  const button = document.getElementById('Button1');
  const box = document.getElementById('ErrorBox');
  const answers = [];
  const start = performance.now();
  for (const texts of clicks) {
    texts.forEach((text, i) => { edits[i].value = text; });
    button.click();
    const answer = {
      label10: document.getElementById('Label10').textContent,
      label12: document.getElementById('Label12').textContent,
      box: box.open ? document.getElementById('ErrorBoxText').textContent : null,
    };
    if (box.open) document.getElementById('ErrorBoxOK').click();
    answers.push(answer);
  }
  return { answers, ms: performance.now() - start };
}, clicks);

// What the page shows after each click, from the native answers: a label the click
// leaves unchanged keeps its text.
const expectedStates = (answers) => {
  let label10 = unknown;
  let label12 = unknown;
  return answers.map((a) => {
    if (a.label10 !== null) label10 = a.label10;
    if (a.label12 !== null) label12 = a.label12;
    return { label10, label12, box: a.error === null ? null : boxText(a.error) };
  });
};

// A first click as a person makes it, once the page has loaded: its answer shows that
// the core is running. Returns the milliseconds from the start of the load to it.
const firstClick = async (page) => {
  await page.click('#Button1');
  await page.waitForSelector('#ErrorBox[open]', deadline);
  await page.click('#ErrorBoxOK');
  return page.evaluate(() => performance.getEntriesByName('waterlevel first answer')[0].startTime);
};

// Generated clicks: levels, rises, hours and thresholds from texts that reach the
// conversions' and the calculation's edges, in the locale's own separators.
const generatedClicks = (count, decimal, thousand, seed) => {
  let s = seed >>> 0;
  const next = () => { s = (Math.imul(s, 1664525) + 1013904223) >>> 0; return s; };
  const pick = (list) => list[next() % list.length];
  const digits = (n) => Array.from({ length: n }, () => String(next() % 10)).join('');
  const d = decimal;
  const t = thousand;
  const level = () => pick([
    () => digits(1 + next() % 3),
    () => `${digits(1 + next() % 4)}${d}${digits(1 + next() % 6)}`,
    () => `-${digits(1)}${d}${digits(3)}`,
    () => `${digits(1)}${d}${digits(2)}5`,
    () => `${digits(1)}${d}${digits(17)}`,
    () => `${digits(1)}${d}${digits(2)}e${pick(['', '-', '+'])}${next() % 330}`,
    () => `1${t}${digits(3)}${d}${digits(2)}`,
    () => `${digits(1)}E${pick(['307', '308', '309', '-308', '-320', '-324', '-400', '400', '4932', '4933'])}`,
    () => pick(['Inf', '-Inf', 'NaN', 'nan', '+inf', 'x', '', ' ', ` 1${d}5 `, '1e', `${d}5`, `5${d}`, '0', '-0',
      '1,005', '2.675', '0,125', '1.5', '$10', '1e400', '2,2250738585072014e-308', '1.7976931348623157e308',
      '1<b>x</b>', '"1"', 'uno', '٣']),
  ])();
  const rise = () => pick([
    () => String(next() % 201 - 100),
    () => String(next() % 20),
    () => pick(['0', '-100', '-200', '100', '1000', '2147483647', '-2147483648', '2147483648', '$7F', '0x10',
      ' 5', '1,5', '1.5', '', 'ten', '+3', '-0']),
  ])();
  const hours = () => pick([
    () => String(next() % 50),
    () => String(next() % 5000),
    () => pick(['0', '-1', '-3', '2147483647', '1000000', '$FF', '&17', '%101', ' 7', '7 ', '', '1,5', '1e3',
      '2147483648', '99999999999']),
  ])();
  return Array.from({ length: count }, () => [level(), rise(), hours(), level()]);
};

describe('the page', () => {
  it('starts as the stored window: title, controls where stored, empty edits, focus in Edit1', async () => {
    await withPage('ru-RU', async (page) => {
      await page.screenshot({ path: `${shots}/start.png` });
      assert.equal(await page.title(), 'Уровень воды Ксарти Тилмарн');
      assert.ok(storedControls.length === 17, 'the stored layout has its 17 controls');
      const placed = await page.evaluate((names) => names.map((name) => {
        const e = document.getElementById(name);
        const r = e.getBoundingClientRect();
        return { name, tag: e.tagName, x: r.left, y: r.top, width: r.width, height: r.height, text: e.textContent,
          value: e.value };
      }), storedControls.map((c) => c.name));
      for (const [i, c] of storedControls.entries()) {
        const p = placed[i];
        assert.deepEqual([p.x, p.y], [c.x, c.y], `${c.name} at its stored place`);
        if (c.kind === 'TEdit') {
          assert.equal(p.width, c.width, `${c.name} keeps its stored width`);
          assert.equal(p.value, '', `${c.name} starts empty`);
        }
        if (c.kind === 'TButton') assert.deepEqual([p.width, p.height], [c.width, c.height], 'Button1 keeps its size');
      }
      assert.equal(placed.find((p) => p.name === 'Button1').text, 'Выполнить расчеты');
      const texts = Object.fromEntries(placed.map((p) => [p.name, p.text]));
      assert.equal(texts.Label2, 'За 1 час поднимется на ');
      assert.equal(texts.Label10, unknown);
      assert.equal(texts.Label12, unknown);
      assert.equal(await focused(page), 'Edit1');
      // Accessible as the window is: the edit boxes named by their captions and
      // described by their units, the results announced, the box an alert dialog.
      const names = await page.evaluate(() => ['Edit1', 'Edit2', 'Edit3', 'Edit4'].map((id) => {
        const e = document.getElementById(id);
        return [e.labels[0].id, e.getAttribute('aria-description')];
      }));
      assert.deepEqual(names, [['Label1', 'м'], ['Label2', '%'], ['Label3', 'ч'], ['Label5', 'м']]);
      const snapshot = await page.accessibility.snapshot();
      const nodes = (node) => [node, ...(node.children || []).flatMap(nodes)];
      const textbox = nodes(snapshot).filter((n) => n.role === 'textbox').map((n) => [n.name, n.description]);
      assert.deepEqual(textbox, [['Нач уровень', 'м'], ['За 1 час поднимется на', '%'], ['Будет набираться', 'ч'],
        ['За сколько часов превысит', 'м']]);
      const region = await page.$eval('#Results', (e) => [e.getAttribute('aria-live'), e.contains(document.getElementById('Label10')),
        e.contains(document.getElementById('Label12'))]);
      assert.deepEqual(region, ['polite', true, true]);
      assert.equal(await page.$eval('#ErrorBox', (e) => e.getAttribute('role')), 'alertdialog');
    });
  });

  it('answers the example clicks typed, with Enter, Space and the mouse on the button, as the native program', async () => {
    await withPage('ru-RU', async (page) => {
      const native = oracle(clickTable.map((c) => c.texts), ',', ',');
      let label10 = unknown;
      let label12 = unknown;
      for (const [i, c] of clickTable.entries()) {
        assert.deepEqual([native[i].label10, native[i].label12, native[i].error], [c.label10, c.label12, c.failure],
          `the native program answers ${c.why} as the table`);
        // Typed into the boxes: Tab into a box selects its text, so typing replaces it.
        await page.focus('#Edit1');
        await page.keyboard.type(c.texts[0]);
        for (const text of c.texts.slice(1)) {
          await press(page, 'Tab');
          await page.keyboard.press('Backspace');   // an empty box when the text is empty
          await page.keyboard.type(text);
        }
        await press(page, 'Tab');
        assert.equal(await focused(page), 'Button1');
        if (i % 3 === 0) await press(page, 'Enter');
        else if (i % 3 === 1) await press(page, 'Space');
        else await page.click('#Button1');
        if (c.label10 !== null) label10 = c.label10;
        if (c.label12 !== null) label12 = c.label12;
        const box = c.failure === null ? null : boxText(c.failure);
        await waitForState(page, { label10, label12, box });
        if (box !== null) {
          if (i === clickTable.findIndex((x) => x.failure !== null)) await page.screenshot({ path: `${shots}/dialog.png` });
          assert.equal(await focused(page), 'ErrorBoxOK', 'OK is the default answer');
          await press(page, 'Enter');
          await page.waitForSelector('#ErrorBox:not([open])', deadline);
          assert.equal(await focused(page), 'Button1', 'the focus goes back to the button');
        }
        if (i === 0) await page.screenshot({ path: `${shots}/results.png` });
      }
    });
  });

  for (const [n, { locale, decimal, thousand }] of locales.entries()) {
    it(`answers 2500 generated clicks under ${locale} ("${decimal}" "${thousand}") byte for byte as the native program`, async () => {
      await withPage(locale, async (page) => {
        await firstClick(page);
        const clicks = generatedClicks(2500, decimal, thousand, 7 + n);
        const expected = expectedStates([{ label10: null, label12: null, error: null }, ...oracle(clicks, decimal, thousand)]);
        // The page's labels after the first click (a failure that changed neither).
        const { answers } = await clickInPage(page, clicks);
        let failures = 0;
        for (const [i, answer] of answers.entries()) {
          if (answer.box !== null) ++failures;
          assert.deepEqual(answer, expected[i + 1], `click ${i}: ${JSON.stringify(clicks[i])}`);
        }
        console.log(`${locale}: ${clicks.length - failures} answered, ${failures} failed`);
        assert.ok(failures > 500 && failures < 2000, `both answers and failures among the clicks (${failures} failures)`);
        });
    });
  }

  it('reads the separators again when the browser\'s languages change', async () => {
    await withPage('en-US', async (page) => {
      await page.type('#Edit1', '1,5');
      await page.type('#Edit2', '0');
      await page.type('#Edit3', '0');
      await page.type('#Edit4', '1');
      await page.click('#Button1');
      await waitForState(page, { label10: unknown, label12: unknown, box: boxText('"1,5" is an invalid float') });
      await page.click('#ErrorBoxOK');
      await page.cdp.send('Emulation.setLocaleOverride', { locale: 'de-DE' });
      await page.evaluate(() => window.dispatchEvent(new Event('languagechange')));
      await page.click('#Button1');
      await waitForState(page, { label10: '0 ч уровень составит 1,50 метров', label12: unknown, box: null });
      // After a change, by the rule for a settings change, not the start-up one: of a
      // separator of one to three bytes its first byte counts, here the first of the
      // two of "٫" (the start-up rule keeps "."), which no UTF-8 text ends with.
      await page.cdp.send('Emulation.setLocaleOverride', { locale: 'fa-IR' });
      await page.evaluate(() => window.dispatchEvent(new Event('languagechange')));
      await page.evaluate(() => { document.getElementById('Edit1').value = '1'; });
      await page.click('#Button1');
      await waitForState(page, { label10: '0 ч уровень составит 1\uFFFD00 метров', label12: unknown, box: null });
    });
  });

  it('keys: the tab order, the arrows and Enter on the button, Enter and Escape elsewhere', async () => {
    await withPage('ru-RU', async (page) => {
      const order = [];
      for (let i = 0; i < 5; ++i) {
        await press(page, 'Tab');
        order.push(await focused(page));
      }
      assert.deepEqual(order, ['Edit2', 'Edit3', 'Edit4', 'Button1', 'Edit1']);
      await press(page, 'Tab', 'Shift');
      assert.equal(await focused(page), 'Button1', 'Shift+Tab in Edit1 goes to the button');
      await press(page, 'ArrowDown');
      assert.equal(await focused(page), 'Edit1');
      await press(page, 'Tab', 'Shift');
      await press(page, 'ArrowRight');
      assert.equal(await focused(page), 'Edit1');
      await press(page, 'Tab', 'Shift');
      await press(page, 'ArrowUp');
      assert.equal(await focused(page), 'Edit4');
      await press(page, 'Tab');
      await press(page, 'ArrowLeft');
      assert.equal(await focused(page), 'Edit4');

      // Enter in an edit box runs nothing and selects its whole text; Escape does nothing.
      for (const [id, text] of [['Edit1', '1'], ['Edit2', '10'], ['Edit3', '5'], ['Edit4', '1,5']]) {
        await page.focus(`#${id}`);
        await page.keyboard.type(text);
        assert.deepEqual(await selection(page, id), [text.length, text.length, text.length]);
        await press(page, 'Enter');
        assert.deepEqual(await selection(page, id), [0, text.length, text.length], `Enter in ${id} selects it`);
        await press(page, 'Escape');
      }
      assert.deepEqual(await state(page), { label10: unknown, label12: unknown, box: null, focus: 'Edit4' });
      // Tab into a box with text selects all of it.
      await press(page, 'Tab');
      await press(page, 'Tab');
      assert.deepEqual(await selection(page, 'Edit1'), [0, 1, 1]);
      // The first click into a box selects its whole text, the second places the caret.
      await page.click('#Edit4');
      assert.deepEqual(await selection(page, 'Edit4'), [0, 3, 3], 'the first click selects all');
      await page.click('#Edit4');
      const [start, end] = await selection(page, 'Edit4');
      assert.equal(start, end, 'the second click places the caret');
      // Enter pressed in an edit box and released on the button presses nothing.
      await page.focus('#Edit4');
      await page.keyboard.down('Enter');
      await page.focus('#Button1');
      await page.keyboard.up('Enter');
      await press(page, 'Escape');
      assert.deepEqual(await state(page), { label10: unknown, label12: unknown, box: null, focus: 'Button1' });
      await press(page, 'Enter');
      await waitForState(page, { label10: '5 ч уровень составит 1,61 метров', label12: '5 ч уровень превысит 1,5 м', box: null });
      // Enter with Ctrl on the button does not press it.
      await page.focus('#Edit3');
      await page.keyboard.type('6');
      await press(page, 'Tab');
      await press(page, 'Tab');
      await press(page, 'Enter', 'Control');
      await waitForState(page, { label10: '5 ч уровень составит 1,61 метров', label12: '5 ч уровень превысит 1,5 м', box: null });
      await press(page, 'Space');
      await waitForState(page, { label10: '6 ч уровень составит 1,77 метров', label12: '5 ч уровень превысит 1,5 м', box: null });
    });
  });

  it('the error box: OK goes on with the labels as written, Cancel, Escape and the close box end the program', async () => {
    await withPage('ru-RU', async (page) => {
      const fill = (texts) => page.evaluate((texts) => {
        texts.forEach((text, i) => { document.getElementById(`Edit${i + 1}`).value = text; });
      }, texts);
      const ended = () => page.evaluate(() => ({
        inert: document.getElementById('Form1').inert,
        disabled: [...document.querySelectorAll('#Form1 input, #Form1 button')].every((e) => e.disabled),
        line: document.getElementById('Ended').hidden ? null : document.getElementById('Ended').textContent,
        box: document.getElementById('ErrorBox').open,
      }));
      // The overflow in hour 31: Label12 written, Label10 not; OK goes on.
      await fill(['1', '10', '5', '1,5']);
      await page.click('#Button1');
      await fill(['1,89e304', '35', '38', '1']);
      await page.click('#Button1');
      await waitForState(page, { label10: '5 ч уровень составит 1,61 метров', label12: '1 ч уровень превысит 1 м',
        box: boxText('Floating point overflow') });
      const title = await page.$eval('#ErrorBoxTitle', (e) => e.textContent);
      assert.equal(title, 'waterlevel', 'the box title is the page\'s file name without its extension');
      // Clicks outside the modal box reach nothing.
      await page.mouse.click(60, 150);
      assert.equal((await state(page)).box, boxText('Floating point overflow'));
      await press(page, 'O', 'Alt');
      await page.waitForSelector('#ErrorBox:not([open])', deadline);
      // Typed text is data: markup in a refused text is shown as typed.
      await fill(['<img src=x onerror="document.title=1">', '1', '1', '1']);
      await page.click('#Button1');
      await waitForState(page, { label10: '5 ч уровень составит 1,61 метров', label12: '1 ч уровень превысит 1 м',
        box: boxText('"<img src=x onerror="document.title=1">" is an invalid float') });
      assert.equal(await page.$$eval('#ErrorBox img', (e) => e.length), 0);
      assert.equal(await page.title(), 'Уровень воды Ксарти Тилмарн');
      await page.click('#ErrorBoxOK');
      assert.deepEqual(await ended(), { inert: false, disabled: false, line: null, box: false });

      // Enter on the focused Cancel or close box is that button's, not the box's Enter
      // (which is OK's).
      const enterOn = async (id) => { await page.focus(id); await press(page, 'Enter'); };
      for (const [how, answer] of [['Cancel', () => page.click('#ErrorBoxCancel')], ['Escape', () => press(page, 'Escape')],
        ['the close box', () => page.click('#ErrorBoxClose')], ['Enter on Cancel', () => enterOn('#ErrorBoxCancel')],
        ['Enter on the close box', () => enterOn('#ErrorBoxClose')]]) {
        await fill(['x', '1', '1', '1']);
        await page.click('#Button1');
        await page.waitForSelector('#ErrorBox[open]', deadline);
        await answer();
        assert.deepEqual(await ended(), { inert: true, disabled: true,
          line: 'The program has ended. Reload the page to start it again.', box: false }, how);
        if (how === 'Cancel') await page.screenshot({ path: `${shots}/ended.png` });
        await page.mouse.click(60, 150);
        assert.equal((await state(page)).box, null, `after ${how} a click reaches nothing`);
        // A reload starts the program again.
        await page.reload();
        assert.deepEqual(await state(page), { label10: unknown, label12: unknown, box: null, focus: 'Edit1' });
        assert.deepEqual(await ended(), { inert: false, disabled: false, line: null, box: false });
      }
    });
  });

  it('the error box\'s title is the page\'s file name without its last extension', async () => {
    const dir = mkdtempSync(`${tmpdir()}/waterlevel-page-`);
    try {
      const dist = dirname(fileURLToPath(pageUrl));
      copyFileSync(`${dist}/waterlevel.html`, `${dir}/renamed.v2.html`);
      copyFileSync(`${dist}/waterlevel-core.js`, `${dir}/waterlevel-core.js`);
      await withPage('ru-RU', async (page) => {
        await firstClick(page);
        await page.click('#Button1');
        await page.waitForSelector('#ErrorBox[open]', deadline);
        assert.equal(await page.$eval('#ErrorBoxTitle', (e) => e.textContent), 'renamed.v2');
        assert.equal(await page.title(), 'Уровень воды Ксарти Тилмарн', 'the window\'s caption stays');
      }, pathToFileURL(`${dir}/renamed.v2.html`).href);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('measures: the time from the load to the first answer, and the long runs against the native program', async () => {
    await withPage('ru-RU', async (page) => {
      const load = await firstClick(page);
      const longRuns = [];
      for (let i = 0; i < 40; ++i) {
        longRuns.push(['2,2250738585072014e-308', '1', '2147483647', '0'], ['1,7976931348623157e308', '-1', '2147483647', '0']);
      }
      const started = process.hrtime.bigint();
      const native = oracle(longRuns, ',', ',');
      const nativeMs = Number(process.hrtime.bigint() - started) / 1e6;
      const { answers, ms: pageMs } = await clickInPage(page, longRuns);
      assert.deepEqual(answers.at(-1), expectedStates(native).at(-1));
      // The sizes: the page, the core's script and the WebAssembly module inside it.
      const size = (bytes) => `${(bytes.length / 1024).toFixed(1)} KiB (${(gzipSync(bytes, { level: 9 }).length / 1024).toFixed(1)} KiB gzipped)`;
      const dist = dirname(fileURLToPath(pageUrl));
      const script = readFileSync(`${dist}/waterlevel-core.js`);
      const embedded = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/.exec(script.toString('latin1'));
      assert.ok(embedded, 'the WebAssembly module is inside the script');
      const wasm = Buffer.from(embedded[1], 'base64');
      assert.equal(wasm.subarray(0, 4).toString('latin1'), '\0asm');
      console.log(`sizes: waterlevel.html ${size(readFileSync(`${dist}/waterlevel.html`))}, waterlevel-core.js `
        + `${size(script)}, the .wasm inside it ${size(wasm)}`);
      console.log(`page load to first answer: ${load.toFixed(0)} ms`);
      console.log(`long runs (${longRuns.length} clicks stepping up to 2147483647 hours): page ${pageMs.toFixed(0)} ms, `
        + `native ${nativeMs.toFixed(0)} ms, ratio ${(pageMs / nativeMs).toFixed(2)}`);
    });
  });
});
