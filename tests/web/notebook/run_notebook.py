"""A notebook that shows an array with fv.show, executed by nbclient in a
real IPython kernel, which is kept running while a browser looks at what it
showed. Prints one line, NOTEBOOK {json}, with what the notebook's cells
gave: whether the kernel is Jupyter to the module, the HTML outputs of its
two fv.show calls (origin "upper" and "lower"), the servers' ports and the
array; then waits for its standard input to close, shuts the kernel down
and prints KERNEL ENDED. The module comes from PYTHONPATH, as the kernel
inherits the environment."""
import json
import sys

import nbformat
from nbclient import NotebookClient

CELLS = [
    # every cell's value differs, and its rows run one way: a readout names
    # the cell it is of, and a flipped or transposed pane shows other values
    "import numpy as np\n"
    "import fieldviewer as fv\n"
    "a = (np.arange(23 * 37, dtype=np.float64).reshape(23, 37) * 0.25 + 3.0)\n"
    "a[:, 5] += 100.0",
    "fv.in_jupyter()",
    "upper = fv.show(a)",
    "lower = fv.show(a, origin='lower')",
    "import json\n"
    "print(json.dumps({'array': a.tolist(), 'ports': [upper.port, lower.port]}))",
]


def outputs_of(cell, output_type):
    return [o for o in cell.outputs if o.output_type == output_type]


def main():
    notebook = nbformat.v4.new_notebook(cells=[nbformat.v4.new_code_cell(c) for c in CELLS])
    client = NotebookClient(notebook, timeout=120, kernel_name="python3", allow_errors=False)
    with client.setup_kernel():
        for index, cell in enumerate(notebook.cells):
            client.execute_cell(cell, index)
        cells = notebook.cells
        said = json.loads("".join(o.text for o in outputs_of(cells[4], "stream")))
        report = {
            "in_jupyter": outputs_of(cells[1], "execute_result")[0].data["text/plain"],
            "upper": [o.data.get("text/html", "") for o in outputs_of(cells[2], "display_data")],
            "lower": [o.data.get("text/html", "") for o in outputs_of(cells[3], "display_data")],
            "ports": said["ports"],
            "array": said["array"],
        }
        print("NOTEBOOK " + json.dumps(report), flush=True)
        sys.stdin.read()  # until the test is done with the pages
    print("KERNEL ENDED", flush=True)


if __name__ == "__main__":
    main()
