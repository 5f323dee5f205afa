// The window of the calculator in a web page: the controls of the stored layout
// (generated into the page), their keys, the error box, and the click handed to the
// core compiled to WebAssembly (waterlevel-core.js).
'use strict';
(() => {
  const element = (id) => document.getElementById(id);
  const form = element('Form1');
  const tabOrder = Array.from(form.querySelectorAll('.TEdit, .TButton'));
  const edits = tabOrder.filter((control) => control.classList.contains('TEdit'));

  // --- The separators of the user's locale, as the browser formats numbers. ---
  // Read at start-up; read again, by the rule for a settings change, when the
  // browser's languages change. The core takes the first character of each.
  const SeparatorRead = { StartUp: 0, EightBit: 1 };
  let separatorRead = SeparatorRead.StartUp;
  // Seven digits: a browser that follows a locale's minimum of grouping digits for
  // useGrouping: true (those before the grouping options of 2023; es-ES and pl-PL
  // have two) leaves four whole. No locale shows the difference here: without a
  // group the core keeps its ",", and a group of ",", "." or "'", or one that is not
  // ASCII (which the start-up rule skips), refuses only texts that are no number anyway.
  const readSeparators = () => {
    const parts = new Intl.NumberFormat(undefined, { useGrouping: true }).formatToParts(1234567.5);
    const part = (type) => (parts.find((p) => p.type === type) || { value: '' }).value;
    return { decimal: part('decimal'), thousand: part('group') };
  };
  let separators = readSeparators();
  window.addEventListener('languagechange', () => {
    separators = readSeparators();
    separatorRead = SeparatorRead.EightBit;
  });

  // --- The core. ---
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  let core = null;
  let coreFailure = null;   // why the core could not start
  const whenReady = Promise.resolve()
    .then(() => {
      if (typeof WaterlevelCore !== 'function') throw new Error('waterlevel-core.js is missing');
      return WaterlevelCore();
    })
    .then((module) => { core = module; }, (error) => {
      coreFailure = error;
      console.error('The calculator cannot start:', error);
    });

  // One click: the four texts and the separators in, the texts of Label10 and
  // Label12 (null: unchanged) and the failure's message (null: none) out.
  const calculate = (texts) => {
    const inputs = [...texts, separators.decimal, separators.thousand].map((text) => encoder.encode(text));
    const pointers = [];
    let answer;
    try {
      for (const bytes of inputs) pointers.push(core._malloc(bytes.length + 1));
      const heap = core.HEAPU8;
      inputs.forEach((bytes, i) => heap.set(bytes, pointers[i]));
      const args = [];
      inputs.forEach((bytes, i) => args.push(pointers[i], bytes.length));
      answer = core._waterlevel_click(...args, separatorRead) >>> 2;
    } finally {
      pointers.forEach((pointer) => core._free(pointer));
    }
    const words = core.HEAPU32;
    const bytes = core.HEAPU8;
    const text = (slot) => {
      if (words[answer + slot] === 0) return null;
      const start = words[answer + 3 + slot];
      return decoder.decode(bytes.subarray(start, start + words[answer + 6 + slot]));
    };
    return { Label10: text(0), Label12: text(1), failure: text(2) };
  };

  // --- The click of Button1. ---
  let answered = false;
  const handlers = {
    Button1Click(sender) {
      if (core === null && coreFailure === null) {
        // Clicks made while the core loads are answered in turn once it runs.
        whenReady.then(() => handlers.Button1Click(sender));
        return;
      }
      // Whatever fails in the click (a core that could not start, a fault of the
      // module) is a failure of the click, shown in the box like the click's own.
      let result;
      try {
        if (coreFailure !== null) throw coreFailure;
        result = calculate(edits.map((edit) => edit.value));
      } catch (error) {
        console.error('The click failed:', error);
        showErrorBox(messageOf(error));
        return;
      }
      // The labels as far as the click wrote them, then its failure.
      if (result.Label12 !== null) element('Label12').textContent = result.Label12;
      if (result.Label10 !== null) element('Label10').textContent = result.Label10;
      if (!answered) {
        answered = true;
        performance.mark('waterlevel first answer');
      }
      if (result.failure !== null) showErrorBox(result.failure);
    },
  };
  for (const control of form.querySelectorAll('[data-onclick]')) {
    const handler = handlers[control.dataset.onclick];
    control.addEventListener('click', () => handler(control));
  }

  // --- Keys: the tab order, Enter on the button, the arrows on the button. ---
  const noModifiers = (event) => !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey;
  const moveFocus = (from, step) => {
    const index = tabOrder.indexOf(from);
    const next = index < 0 ? (step > 0 ? 0 : tabOrder.length - 1)
      : (index + step + tabOrder.length) % tabOrder.length;
    tabOrder[next].focus();
  };
  let enterPressedOn = null;
  form.addEventListener('keydown', (event) => {
    const target = event.target;
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      event.preventDefault();
      moveFocus(target, event.shiftKey ? -1 : 1);
    } else if (event.key === 'Enter') {
      enterPressedOn = noModifiers(event) ? target : null;
      // The button is pressed when Enter is released, not by the browser now.
      if (target.classList.contains('TButton')) event.preventDefault();
    } else if (target.classList.contains('TButton') && noModifiers(event)) {
      if (event.key === 'ArrowRight' || event.key === 'ArrowDown') {
        event.preventDefault();
        moveFocus(target, 1);
      } else if (event.key === 'ArrowLeft' || event.key === 'ArrowUp') {
        event.preventDefault();
        moveFocus(target, -1);
      }
    }
  });
  form.addEventListener('keyup', (event) => {
    if (event.key !== 'Enter') return;
    const target = event.target;
    const pressedHere = enterPressedOn === target;
    enterPressedOn = null;
    if (target.classList.contains('TButton')) {
      if (pressedHere && noModifiers(event)) target.click();
    } else if (target.classList.contains('TEdit')) {
      selectWhole(target);
    }
  });

  // --- Whole-text selection in the edit boxes. ---
  // Each box's entry flag: its text has been selected since it got the focus.
  const entered = new Set();
  let mouseHeldOn = null;
  const selectWhole = (edit) => {
    edit.setSelectionRange(0, edit.value.length);
    entered.add(edit);
  };
  for (const edit of edits) {
    edit.addEventListener('mousedown', (event) => { if (event.button === 0) mouseHeldOn = edit; });
    edit.addEventListener('focus', () => {
      if (mouseHeldOn === edit) return;
      edit.setSelectionRange(0, edit.value.length);
      if (edit.selectionStart === 0 && edit.selectionEnd === edit.value.length) entered.add(edit);
    });
    edit.addEventListener('mouseup', (event) => {
      if (event.button === 0 && !entered.has(edit)) selectWhole(edit);
    });
    edit.addEventListener('blur', () => entered.delete(edit));
  }
  document.addEventListener('mouseup', (event) => { if (event.button === 0) mouseHeldOn = null; }, true);

  // --- The error box. ---
  const box = element('ErrorBox');
  const boxOK = element('ErrorBoxOK');
  let focusBeforeBox = null;
  // The box's title and text are the core's, by the rules of every window: the title
  // from the page's file name, the text from the failure's message, shown with its
  // line breaks as LF. Without the core there are none: the program's name and the
  // bare message.
  const fallbackTitle = 'waterlevel';
  // A text the core answers with: its address and length.
  const answeredText = (answer) => {
    const start = core.HEAPU32[answer >>> 2];
    return decoder.decode(core.HEAPU8.subarray(start, start + core.HEAPU32[(answer >>> 2) + 1]));
  };
  const coreText = (exported, text) => {
    const bytes = encoder.encode(text);
    const pointer = core._malloc(bytes.length + 1);
    try {
      core.HEAPU8.set(bytes, pointer);
      return answeredText(exported(pointer, bytes.length));
    } finally {
      core._free(pointer);
    }
  };
  const applicationTitle = (pathname) => {
    // A byte sequence of the name that is no valid escape (a bare "%") stays as written.
    const file = (pathname.split('/').pop() || '').replace(/(?:%[0-9A-Fa-f]{2})+/g, (escaped) => {
      try {
        return decodeURIComponent(escaped);
      } catch {
        return escaped;
      }
    });
    return coreText(core._waterlevel_box_title, file);
  };
  const boxText = (message) => coreText(core._waterlevel_box_text, message).replaceAll('\r\n', '\n');
  const messageOf = (error) => {
    try {
      return String(error instanceof Error ? error.message : error);
    } catch {
      // A failure whose text cannot be read: the core's words for it, where it runs.
      return core !== null ? answeredText(core._waterlevel_unknown_failure()) : '';
    }
  };
  // However the box's parts fail, a box is shown: with the fallback title, the bare
  // message, and at the last the browser's own box with the same two answers.
  const showErrorBox = (message) => {
    let title = fallbackTitle;
    let text = message;
    try {
      title = applicationTitle(location.pathname);
    } catch (error) {
      console.error('The error box has no title of its own:', error);
    }
    try {
      text = boxText(message);
    } catch (error) {
      console.error('The error box shows the bare message:', error);
    }
    focusBeforeBox = document.activeElement;
    try {
      element('ErrorBoxTitle').textContent = title;
      element('ErrorBoxText').textContent = text;
      box.showModal();
      boxOK.focus();
    } catch (error) {
      console.error('The error box cannot be drawn:', error);
      if (box.open) box.close();
      if (window.confirm(`${title}\n\n${text}`)) goOn();
      else end();
    }
  };
  const goOn = () => {
    if (box.open) box.close();
    if (focusBeforeBox && focusBeforeBox.isConnected) focusBeforeBox.focus();
  };
  // Ends the program as far as a page can: nothing responds any more.
  const end = () => {
    if (box.open) box.close();
    form.inert = true;
    for (const control of tabOrder) control.disabled = true;
    element('Ended').hidden = false;
  };
  boxOK.addEventListener('click', goOn);
  element('ErrorBoxCancel').addEventListener('click', end);
  element('ErrorBoxClose').addEventListener('click', end);
  box.addEventListener('cancel', (event) => { event.preventDefault(); end(); });   // Escape
  box.addEventListener('keydown', (event) => {
    if ((event.key === 'o' || event.key === 'O') && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      goOn();
    } else if (event.key === 'Enter' && event.target.tagName !== 'BUTTON') {
      event.preventDefault();
      goOn();
    }
  });

  // --- First show: the focus in the first control of the tab order. ---
  tabOrder[0].focus();

  // --- Offline: served over the web, the page and the core are kept by a service
  // worker, which a page opened from a file neither has nor needs. ---
  // The manifest is named only then too: from a file a browser refuses to read it.
  if (/^https?:$/.test(location.protocol)) {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'waterlevel.webmanifest';
    document.head.append(manifest);
  }
  if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
    navigator.serviceWorker.register('waterlevel-sw.js')
      .catch((error) => console.warn('The page cannot be kept for offline use:', error));
  }
})();
