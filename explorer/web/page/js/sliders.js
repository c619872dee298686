// Range inputs as the window's panel has its sliders: some logarithmic
// (brush radii, periods, frames a second), and none moved by a state that
// comes while a person holds it.

// A slider whose positions 0 .. input.max run logarithmically from low to high.
export class LogSlider {
  constructor(input, low, high) {
    this.input = input;
    this.setRange(low, high);
  }

  setRange(low, high) {
    this.low = low;
    this.high = Math.max(high, low * 1.0001);
  }

  get steps() {
    return Number(this.input.max);
  }

  valueAt(position) {
    return this.low * (this.high / this.low) ** (position / this.steps);
  }

  positionOf(value) {
    const t = Math.log(value / this.low) / Math.log(this.high / this.low);
    return Math.round(Math.max(0, Math.min(1, t)) * this.steps);
  }

  get value() {
    return this.valueAt(Number(this.input.value));
  }

  show(value) {
    if (!isHeld(this.input)) {
      this.input.value = String(this.positionOf(value));
    }
  }
}

// Marks an input held between a press on it and its release, so that states
// coming meanwhile leave it where the hand has it.
export function holdWhileDragged(input) {
  input.addEventListener("pointerdown", () => (input.dataset.held = "1"));
  const release = () => delete input.dataset.held;
  input.addEventListener("pointerup", release);
  input.addEventListener("pointercancel", release);
  input.addEventListener("change", release);
}

export function isHeld(input) {
  return input.dataset.held === "1";
}

// Sets a plain input's value unless held.
export function showValue(input, value) {
  if (!isHeld(input)) {
    input.value = String(value);
  }
}

// A number as the page sends it in a `set`: four significant digits.
export function settingText(value) {
  return String(Number(value.toPrecision(4)));
}
