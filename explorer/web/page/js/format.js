// Numbers as the window's panel prints them with printf's %g: `precision`
// significant digits, trailing zeros dropped, the exponent form below 1e-4
// and from 10^precision.
export function formatG(value, precision = 4) {
  if (Number.isNaN(value)) {
    return "nan";
  }
  if (!Number.isFinite(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  if (value === 0) {
    return Object.is(value, -0) ? "-0" : "0";
  }
  const p = Math.max(1, precision);
  // the exponent after rounding to p digits, as printf finds it
  const exponential = value.toExponential(p - 1);
  const exponent = Number(exponential.slice(exponential.indexOf("e") + 1));
  if (exponent < -4 || exponent >= p) {
    const [mantissa, power] = exponential.split("e");
    const digits = Math.abs(Number(power));
    return `${stripZeros(mantissa)}e${power[0] === "-" ? "-" : "+"}${String(digits).padStart(2, "0")}`;
  }
  return stripZeros(value.toFixed(p - 1 - exponent));
}

function stripZeros(text) {
  return text.includes(".") ? text.replace(/\.?0+$/, "") : text;
}
