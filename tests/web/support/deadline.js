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

// A wait on something that grows as it comes (a child's lines, a socket's
// messages): `look()` gives what is waited for, or undefined while it has
// not come; `gone()` gives a message once it can no longer come, else null.
// The owner calls each function of `waiters` whenever something arrives.
export function waitOn(waiters, look, gone, what, timeoutMs = kDeadlineMs) {
  let waiter;
  let settled = false;  // look() may take what it finds (a cursor): once only
  const found = new Promise((resolve, reject) => {
    waiter = () => {
      if (settled) {
        return;
      }
      const value = look();
      const ended = value === undefined ? gone() : null;
      if (value !== undefined) {
        settled = true;
        resolve(value);
      } else if (ended) {
        settled = true;
        reject(new Error(ended));
      }
    };
    waiters.add(waiter);
    waiter();
  });
  return within(found, what, timeoutMs).finally(() => waiters.delete(waiter));
}
