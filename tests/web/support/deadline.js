// Waiting for a sign with a deadline: every wait of the web tests ends either
// when what it waits for is seen or, failing that, at its deadline with a
// message naming what never came. The deadlines are long (a loaded machine is
// slow), since they are reached only when something is wrong.

export const kDeadlineMs = 60000;

export class DeadlineError extends Error {}

// Resolves with the first truthy value of check() (which may be async),
// asked again every few milliseconds; rejects at the deadline.
export async function waitFor(check, what, timeoutMs = kDeadlineMs) {
  const end = Date.now() + timeoutMs;
  let pause = 5;
  for (;;) {
    const value = await check();
    if (value) {
      return value;
    }
    if (Date.now() > end) {
      throw new DeadlineError(`waited ${timeoutMs} ms for ${what}`);
    }
    await new Promise((resolve) => setTimeout(resolve, pause));
    pause = Math.min(50, pause * 2);
  }
}

// A promise that rejects at the deadline unless `promise` settles first.
export function within(promise, what, timeoutMs = kDeadlineMs) {
  let timer;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new DeadlineError(`waited ${timeoutMs} ms for ${what}`)),
                       timeoutMs);
  });
  return Promise.race([promise, deadline]).finally(() => clearTimeout(timer));
}
