#!/usr/bin/env python3
"""Rewrites the PP-OCRv4 detection and recognition graphs into forms OpenCV 4.6 DNN imports.

The shipped graphs use operator forms OpenCV 4.6 refuses (Clip with min/max inputs) or imports
with shapes frozen at load time (Shape, Squeeze, ReduceMean, broadcasting Sub/Div/Mul). Every
rewrite keeps the arithmetic: the recognition model stays usable at any batch size and any input
width, so one model serves every line. Further rewrites only save time: batch norms, biases and
scales folded into the convolutions, hard-swish as one operator, 5 x 5 depthwise convolutions as
3 x 3 ones. The files are for OpenCV's importer, which takes operators by name; they are not meant
to pass the ONNX checker for their declared opsets.

Usage: convert_models.py --package <unpacked npm package dir> --out <models folder>
"""

import argparse
import os
import shutil
import sys
import tempfile

import numpy as np
import onnx
from onnx import helper, numpy_helper, shape_inference

DET_SOURCE = "assets/ch_PP-OCRv4_det_infer.onnx"
REC_SOURCE = "assets/ch_PP-OCRv4_rec_infer.onnx"
KEYS_SOURCE = "assets/ppocr_keys_v1.txt"
DET_OUTPUT = "ppocr-det.onnx"
REC_OUTPUT = "ppocr-rec.onnx"
KEYS_OUTPUT = "ppocr-keys.txt"

# Stands for a dimension shape inference leaves symbolic; never a real size.
UNKNOWN = -(2**40)


class Graph:
    """A model whose constants (Constant nodes and initializers) live in one name -> array map."""

    def __init__(self, path):
        self.model = onnx.load(path)
        self.values = {}
        for node in self.model.graph.node:
            if node.op_type == "Constant":
                self.values[node.output[0]] = numpy_helper.to_array(node.attribute[0].t)
        for tensor in self.model.graph.initializer:
            self.values[tensor.name] = numpy_helper.to_array(tensor)
        self.sync()

    @property
    def nodes(self):
        return self.model.graph.node

    def replace_nodes(self, nodes):
        nodes = list(nodes)
        del self.model.graph.node[:]
        self.model.graph.node.extend(nodes)

    def add_constant(self, name, array):
        self.values[name] = np.asarray(array)
        return name

    def sync(self):
        """Stores every constant still used as an initializer and refreshes the output shapes."""
        graph = self.model.graph
        self.replace_nodes(n for n in graph.node if n.op_type != "Constant")
        used = {name for node in graph.node for name in node.input}
        del graph.initializer[:]
        for name in sorted(used & self.values.keys()):
            graph.initializer.append(numpy_helper.from_array(self.values[name], name))
        del graph.value_info[:]
        # OpenCV requires shapes on the graph outputs.
        inferred = shape_inference.infer_shapes(self.model)
        for output, known in zip(graph.output, inferred.graph.output):
            if known.type.tensor_type.HasField("shape"):
                output.CopyFrom(known)

    def shapes(self):
        inferred = shape_inference.infer_shapes(self.model)
        result = {}
        graph = inferred.graph
        for info in list(graph.value_info) + list(graph.input) + list(graph.output):
            tensor = info.type.tensor_type
            if tensor.HasField("shape"):
                result[info.name] = [
                    d.dim_value if d.HasField("dim_value") else UNKNOWN for d in tensor.shape.dim
                ]
        for name, value in self.values.items():
            result[name] = list(np.shape(value))
        return result

    def fix_input(self, dims):
        graph = self.model.graph
        dim_protos = graph.input[0].type.tensor_type.shape.dim
        if len(dim_protos) != len(dims):
            raise SystemExit(f"unexpected input rank {len(dim_protos)}")
        for proto, value in zip(dim_protos, dims):
            proto.Clear()
            proto.dim_value = value
        for output in graph.output:
            output.type.tensor_type.ClearField("shape")
        self.sync()

    def save(self, path):
        self.sync()
        folder = os.path.dirname(os.path.abspath(path))
        handle, temporary = tempfile.mkstemp(dir=folder, suffix=".part")
        os.close(handle)
        try:
            onnx.save(self.model, temporary)
            os.chmod(temporary, 0o644)
            os.replace(temporary, path)
        finally:
            if os.path.exists(temporary):
                os.unlink(temporary)


def attributes(node):
    return {a.name: helper.get_attribute_value(a) for a in node.attribute}


def require(condition, message):
    if not condition:
        raise SystemExit("convert_models.py: " + message)


# Speed -----------------------------------------------------------------------------------------


class Links:
    """Who produces and who consumes each tensor, for pattern matching."""

    def __init__(self, graph):
        self.producer = {out: node for node in graph.nodes for out in node.output}
        self.consumers = {}
        for node in graph.nodes:
            for name in node.input:
                self.consumers.setdefault(name, []).append(node)
        self.outputs = {o.name for o in graph.model.graph.output}

    def only_consumer(self, name):
        users = self.consumers.get(name, [])
        return users[0] if len(users) == 1 and name not in self.outputs else None


def constant_operand(graph, node):
    """(variable input, constant array) of a binary node with one constant input, else None."""
    first, second = node.input[0], node.input[1]
    if second in graph.values and first not in graph.values:
        return first, graph.values[second]
    if first in graph.values and second not in graph.values:
        return second, graph.values[first]
    return None


def output_channels(graph, conv):
    weight = graph.values[conv.input[1]]
    if conv.op_type == "Conv":
        return weight.shape[0]
    return weight.shape[1] * attributes(conv).get("group", 1)


def per_channel(array, channels):
    """The constant as one value per channel, or None when it varies otherwise."""
    values = np.asarray(array, np.float32)
    if values.size == 1:
        return np.full(channels, float(values.reshape(-1)[0]), np.float32)
    shape = list(values.shape)
    while len(shape) > 3 and shape[0] == 1:
        shape.pop(0)
    # Broadcast against N x C x H x W, one value per channel is C x 1 x 1 (a plain C would run
    # along the width).
    if shape == [channels, 1, 1]:
        return values.reshape(-1)
    return None


def scale_and_shift_conv(graph, conv, scale, shift, output):
    """conv -> conv * scale + shift per output channel, writing to `output`."""
    weight = graph.values[conv.input[1]]
    shape = [1] * weight.ndim
    shape[0 if conv.op_type == "Conv" else 1] = -1
    if conv.op_type == "ConvTranspose":
        require(attributes(conv).get("group", 1) == 1, "grouped ConvTranspose")
    bias = graph.values[conv.input[2]] if len(conv.input) > 2 else np.zeros(scale.size)
    conv.input[1] = graph.add_constant(output + "/weight",
                                       (weight * scale.reshape(shape)).astype(np.float32))
    new_bias = graph.add_constant(output + "/bias", (bias * scale + shift).astype(np.float32))
    if len(conv.input) > 2:
        conv.input[2] = new_bias
    else:
        conv.input.append(new_bias)
    conv.output[0] = output


def fold_into_convolutions(graph):
    """A convolution followed by a per-channel scale, shift or batch norm becomes one
    convolution. Besides saving passes over the activations, this keeps OpenCV's own fusion from
    rescaling a ConvTranspose's weights again whenever the input size changes."""
    folded = 0
    changed = True
    while changed:
        changed = False
        links = Links(graph)
        for node in graph.nodes:
            if node.op_type not in ("Conv", "ConvTranspose") or len(node.input) < 2:
                continue
            if node.input[1] not in graph.values:
                continue
            follower = links.only_consumer(node.output[0])
            if follower is None:
                continue
            channels = output_channels(graph, node)
            scale = shift = None
            if follower.op_type in ("Mul", "Add"):
                operand = constant_operand(graph, follower)
                if operand is None:
                    continue
                values = per_channel(operand[1], channels)
                if values is None:
                    continue
                if follower.op_type == "Mul":
                    scale, shift = values, np.zeros(channels, np.float32)
                else:
                    scale, shift = np.ones(channels, np.float32), values
            elif follower.op_type == "BatchNormalization":
                gamma, beta, mean, variance = (graph.values[n] for n in follower.input[1:5])
                epsilon = attributes(follower).get("epsilon", 1e-5)
                scale = (gamma / np.sqrt(variance + epsilon)).astype(np.float32)
                shift = (beta - mean * scale).astype(np.float32)
            else:
                continue
            scale_and_shift_conv(graph, node, scale, shift, follower.output[0])
            graph.replace_nodes(n for n in graph.nodes if n is not follower)
            folded += 1
            changed = True
            break
    graph.sync()
    return folded


def fuse_hard_swish(graph):
    """x * clip(x + 3, 0, 6) / 6, written as four operations, becomes one HardSwish."""
    links = Links(graph)
    replaced = {}
    for add in graph.nodes:
        if add.op_type != "Add":
            continue
        operand = constant_operand(graph, add)
        if operand is None or np.asarray(operand[1]).size != 1 or float(operand[1]) != 3.0:
            continue
        x = operand[0]
        clip = links.only_consumer(add.output[0])
        if clip is None or clip.op_type != "Clip":
            continue
        bounds = attributes(clip)
        if bounds.get("min") != 0.0 or bounds.get("max") != 6.0:
            continue
        mul = links.only_consumer(clip.output[0])
        if mul is None or mul.op_type != "Mul" or set(mul.input) != {x, clip.output[0]}:
            continue
        div = links.only_consumer(mul.output[0])
        if div is None or div.op_type != "Div" or div.input[1] not in graph.values:
            continue
        if float(graph.values[div.input[1]]) != 6.0:
            continue
        replaced[id(div)] = helper.make_node("HardSwish", [x], [div.output[0]])
        for node in (add, clip, mul):
            replaced[id(node)] = None
    nodes = []
    for node in graph.nodes:
        if id(node) in replaced:
            if replaced[id(node)] is not None:
                nodes.append(replaced[id(node)])
        else:
            nodes.append(node)
    graph.replace_nodes(nodes)
    graph.sync()
    return sum(1 for n in replaced.values() if n is not None)


def fold_affine_into_pointwise_conv(graph):
    """x * s + t (scalars) feeding a 1 x 1 convolution without padding is exact to fold into it:
    W' = W * s, b' = b + t * sum(W)."""
    folded = 0
    links = Links(graph)
    dropped = set()
    for mul in graph.nodes:
        if mul.op_type != "Mul":
            continue
        operand = constant_operand(graph, mul)
        if operand is None or np.asarray(operand[1]).size != 1:
            continue
        add = links.only_consumer(mul.output[0])
        if add is None or add.op_type != "Add":
            continue
        shift = constant_operand(graph, add)
        if shift is None or np.asarray(shift[1]).size != 1:
            continue
        conv = links.only_consumer(add.output[0])
        if conv is None or conv.op_type != "Conv" or conv.input[1] not in graph.values:
            continue
        attrs = attributes(conv)
        weight = graph.values[conv.input[1]]
        if (weight.shape[2:] != (1, 1) or attrs.get("group", 1) != 1
                or any(attrs.get("pads", [0])) or conv.input[0] != add.output[0]):
            continue
        s, t = float(operand[1]), float(shift[1])
        bias = graph.values[conv.input[2]] if len(conv.input) > 2 else np.zeros(weight.shape[0])
        conv.input[1] = graph.add_constant(conv.output[0] + "/scaled_weight",
                                           (weight * s).astype(np.float32))
        new_bias = graph.add_constant(conv.output[0] + "/shifted_bias",
                                      (bias + t * weight.sum(axis=(1, 2, 3))).astype(np.float32))
        if len(conv.input) > 2:
            conv.input[2] = new_bias
        else:
            conv.input.append(new_bias)
        conv.input[0] = operand[0]
        dropped.update((id(mul), id(add)))
        folded += 1
    graph.replace_nodes(n for n in graph.nodes if id(n) not in dropped)
    graph.sync()
    return folded


def split_depthwise_5x5(graph):
    """A 5 x 5 depthwise convolution becomes four 3 x 3 ones on shifted views of the padded input,
    summed: OpenCV 4.6 has a fast path for 3 x 3 depthwise kernels only, and these layers took
    two fifths of the recognizer's time. The rows are cut at fixed positions (the line height is
    fixed), the columns relative to the ends, so any width still runs."""
    shapes = graph.shapes()
    count = 0
    nodes = []
    big = np.iinfo(np.int64).max
    for node in graph.nodes:
        if node.op_type != "Conv" or node.input[1] not in graph.values:
            nodes.append(node)
            continue
        attrs = attributes(node)
        weight = graph.values[node.input[1]]
        channels = shapes[node.input[0]][1]
        if (weight.shape[1:] != (1, 5, 5) or attrs.get("group", 1) != channels
                or list(attrs.get("pads", [])) != [2, 2, 2, 2]
                or list(attrs.get("dilations", [1, 1])) != [1, 1]
                or list(attrs.get("strides", [1, 1]))[1] != 1):
            nodes.append(node)
            continue
        stride = list(attrs.get("strides", [1, 1]))[0]
        out_height = shapes[node.output[0]][2]
        require(out_height != UNKNOWN, "5 x 5 convolution of unknown height")
        name = node.output[0]
        padded = name + "/padded"
        nodes.append(helper.make_node("Pad", [node.input[0]], [padded],
                                      pads=[0, 0, 2, 2, 0, 0, 2, 2], mode="constant"))
        parts = []
        for top in (0, 2):
            for left in (0, 2):
                block = np.zeros((weight.shape[0], 1, 3, 3), np.float32)
                for i in range(3):
                    for j in range(3):
                        row, column = top + i, left + j
                        # Row and column 2 are shared by two blocks; the first one takes them.
                        if (0 if row <= 2 else 2) == top and (0 if column <= 2 else 2) == left:
                            block[:, :, i, j] = weight[:, :, row, column]
                view = f"{name}/view{top}{left}"
                nodes.append(helper.make_node(
                    "Slice", [padded], [view], axes=[2, 3], starts=[top, left],
                    ends=[top + stride * (out_height - 1) + 3, -2 if left == 0 else big]))
                part = f"{name}/part{top}{left}"
                kernel = graph.add_constant(f"{name}/kernel{top}{left}", block)
                nodes.append(helper.make_node("Conv", [view, kernel], [part], kernel_shape=[3, 3],
                                              strides=[stride, 1], group=channels))
                parts.append(part)
        nodes.append(helper.make_node("Add", [parts[0], parts[1]], [name + "/sum1"]))
        nodes.append(helper.make_node("Add", [parts[2], parts[3]], [name + "/sum2"]))
        if len(node.input) > 2:
            nodes.append(helper.make_node("Add", [name + "/sum1", name + "/sum2"],
                                          [name + "/sum"]))
            # OpenCV dropped a bias given to one of the parts; a separate shift keeps it.
            bias = graph.add_constant(name + "/shift",
                                      graph.values[node.input[2]].reshape(-1, 1, 1))
            nodes.append(helper.make_node("Add", [name + "/sum", bias], [name]))
        else:
            nodes.append(helper.make_node("Add", [name + "/sum1", name + "/sum2"], [name]))
        count += 1
    graph.replace_nodes(nodes)
    graph.sync()
    return count


def simplify_for_speed(graph, split_5x5=False):
    """(folded, split, hard swishes, pointwise folds). The splitting needs shape inference,
    which stops at HardSwish (an operator newer than these graphs' opsets; OpenCV's importer
    takes operators by name, which is all these files are for), so it comes first."""
    folded = fold_into_convolutions(graph)
    split = split_depthwise_5x5(graph) if split_5x5 else 0
    return folded, split, fuse_hard_swish(graph), fold_affine_into_pointwise_conv(graph)


# Detection -------------------------------------------------------------------------------------


def clip_bounds_to_attributes(graph):
    count = 0
    for node in graph.nodes:
        if node.op_type == "Clip" and len(node.input) == 3:
            low = float(graph.values[node.input[1]])
            high = float(graph.values[node.input[2]])
            del node.input[1:]
            node.attribute.extend(
                [helper.make_attribute("min", low), helper.make_attribute("max", high)]
            )
            count += 1
    return count


def convert_detection(source, target):
    graph = Graph(source)
    require(clip_bounds_to_attributes(graph) > 0, "detection model has no Clip to rewrite")
    # OpenCV needs a concrete input shape to import; other sizes run through the same graph.
    graph.fix_input([1, 3, 960, 960])
    folded, _, swishes, _ = simplify_for_speed(graph)
    require(folded > 0 and swishes > 0, "detection model: nothing to simplify")
    require(not any(n.op_type in ("BatchNormalization",) for n in graph.nodes),
            "a batch norm is left for OpenCV to fuse")
    graph.save(target)


# Recognition -----------------------------------------------------------------------------------


def fold_shape_subgraphs(graph):
    """Evaluates Shape -> Cast/Slice/Concat chains; returns True while something was folded."""
    shapes = graph.shapes()
    kept = []
    folded = False
    for node in graph.nodes:
        inputs = list(node.input)
        value = None
        if node.op_type == "Shape" and inputs[0] in shapes:
            value = np.array(shapes[inputs[0]], dtype=np.int64)
        elif node.op_type in ("Cast", "Slice", "Concat") and all(i in graph.values for i in inputs):
            args = [graph.values[i] for i in inputs]
            attrs = attributes(node)
            if node.op_type == "Cast":
                value = args[0].astype(helper.tensor_dtype_to_np_dtype(attrs["to"])
                                       if hasattr(helper, "tensor_dtype_to_np_dtype")
                                       else onnx.mapping.TENSOR_TYPE_TO_NP_TYPE[attrs["to"]])
            elif node.op_type == "Slice":
                require(len(inputs) == 1, "Slice with tensor inputs in a shape subgraph")
                index = [slice(None)] * args[0].ndim
                for axis, start, end in zip(attrs["axes"], attrs["starts"], attrs["ends"]):
                    index[axis] = slice(start, end)
                value = args[0][tuple(index)]
            else:
                value = np.concatenate([a.astype(np.int64) for a in args], axis=attrs["axis"])
        if value is None:
            kept.append(node)
        else:
            graph.values[node.output[0]] = value
            folded = True
    graph.replace_nodes(kept)
    graph.sync()
    return folded


def free_reshape_targets(graph, sequence_length):
    """Batch -> 0 (copy) and sequence length -> -1 (infer), so any batch and width run."""
    for node in graph.nodes:
        if node.op_type != "Reshape":
            continue
        require(node.input[1] in graph.values, f"Reshape {node.output[0]} keeps a computed shape")
        target = graph.values[node.input[1]].astype(np.int64).copy()
        target[0] = 0
        require((target[1:] == UNKNOWN).sum() == 0, f"Reshape {node.output[0]}: unknown size")
        require((target == sequence_length).sum() <= 1, f"Reshape {node.output[0]}: ambiguous")
        target[target == sequence_length] = -1
        node.input[1] = graph.add_constant(node.output[0] + "/target", target)
    graph.sync()


def split_attention_heads(graph):
    """qkv [N,T,3*H*D] -> Reshape [N,T,3,H,D] -> Transpose -> Slice/Squeeze per part becomes a
    Slice of the last axis, Reshape [N,T,H,D] and Transpose per part: OpenCV freezes Squeeze's
    output shape at import."""
    consumers = {}
    for node in graph.nodes:
        for name in node.input:
            consumers.setdefault(name, []).append(node)
    replaced = {}
    dropped = set()
    for node in graph.nodes:
        if node.op_type != "Reshape" or len(graph.values.get(node.input[1], [])) != 5:
            continue
        heads, head_size = (int(v) for v in graph.values[node.input[1]][3:5])
        (transpose,) = consumers[node.output[0]]
        require(transpose.op_type == "Transpose"
                and list(attributes(transpose)["perm"]) == [2, 0, 3, 1, 4],
                "unexpected attention layout")
        width = heads * head_size
        made = []
        for part in consumers[transpose.output[0]]:
            require(part.op_type == "Slice", "unexpected attention split")
            index = attributes(part)["starts"][0]
            (squeeze,) = consumers[part.output[0]]
            require(squeeze.op_type == "Squeeze", "unexpected attention split")
            name = squeeze.output[0]
            shape = graph.add_constant(name + "/heads_shape",
                                       np.array([0, -1, heads, head_size], np.int64))
            made += [
                helper.make_node("Slice", [node.input[0]], [name + "/part"], axes=[2],
                                 starts=[index * width], ends=[(index + 1) * width]),
                helper.make_node("Reshape", [name + "/part", shape], [name + "/heads"]),
                helper.make_node("Transpose", [name + "/heads"], [name], perm=[0, 2, 1, 3]),
            ]
            dropped.update((id(part), id(squeeze)))
        dropped.update((id(node), id(transpose)))
        replaced[id(node)] = made
    nodes = []
    for node in graph.nodes:
        nodes.extend(replaced.get(id(node), []))
        if id(node) not in dropped:
            nodes.append(node)
    graph.replace_nodes(nodes)
    graph.sync()
    return len(replaced)


def squeeze_to_reshape(graph):
    shapes = graph.shapes()
    count = 0
    for node in graph.nodes:
        if node.op_type != "Squeeze":
            continue
        axes = list(attributes(node)["axes"])
        shape = shapes[node.input[0]]
        require(0 not in axes and all(shape[a] == 1 for a in axes), "unexpected Squeeze")
        target = [d for i, d in enumerate(shape) if i not in axes]
        target[0] = 0
        target[-1] = -1
        require(UNKNOWN not in target, "Squeeze of an unknown shape")
        del node.attribute[:]
        node.op_type = "Reshape"
        node.input.append(graph.add_constant(node.output[0] + "/target",
                                             np.array(target, np.int64)))
        count += 1
    graph.sync()
    return count


def rewrite_layer_norms(graph):
    """LayerNorm over the last axis, written with broadcasts OpenCV freezes at import, becomes
    matrix products along that axis, which hold for any batch and width:
    x - mean(x) -> x @ (I - 1/D); mean(c^2) -> c^2 @ (1/D); c / s -> c / (s @ ones(1, D));
    c * w -> c @ diag(w)."""
    shapes = graph.shapes()
    producer = {out: node for node in graph.nodes for out in node.output}
    centring = [
        node for node in graph.nodes
        if node.op_type == "Sub" and node.input[1] in producer
        and producer[node.input[1]].op_type == "ReduceMean"
        and producer[node.input[1]].input[0] == node.input[0]
    ]
    before = {}
    for node in centring:
        size = shapes[node.input[0]][-1]
        node.op_type = "MatMul"
        node.input[1] = graph.add_constant(node.output[0] + "/centre",
                                           (np.eye(size) - 1.0 / size).astype(np.float32))
    for node in graph.nodes:
        if node.op_type == "ReduceMean":
            attrs = attributes(node)
            shape = shapes[node.input[0]]
            require(list(attrs["axes"]) in ([-1], [len(shape) - 1]) and attrs.get("keepdims", 1),
                    "ReduceMean over an axis other than the last")
            del node.attribute[:]
            node.op_type = "MatMul"
            node.input.append(graph.add_constant(
                node.output[0] + "/average",
                np.full((shape[-1], 1), 1.0 / shape[-1], np.float32)))
        elif node.op_type == "Div" and node.input[1] not in graph.values:
            top, bottom = shapes[node.input[0]], shapes[node.input[1]]
            if bottom[-1] == 1 and top[-1] != 1:
                ones = graph.add_constant(node.output[0] + "/ones",
                                          np.ones((1, top[-1]), np.float32))
                wide = node.output[0] + "/wide"
                before[id(node)] = helper.make_node("MatMul", [node.input[1], ones], [wide])
                node.input[1] = wide
        elif node.op_type == "Mul" and node.input[1] in graph.values:
            weight = graph.values[node.input[1]]
            shape = shapes[node.input[0]]
            if weight.ndim == 1 and weight.size > 1 and len(shape) == 3:
                node.op_type = "MatMul"
                node.input[1] = graph.add_constant(node.output[0] + "/diagonal",
                                                   np.diag(weight).astype(np.float32))
    nodes = []
    for node in graph.nodes:
        if id(node) in before:
            nodes.append(before[id(node)])
        nodes.append(node)
    graph.replace_nodes(nodes)
    graph.sync()
    # The mean nodes that fed the centring are now unused.
    used = {name for node in graph.nodes for name in node.input}
    outputs = {o.name for o in graph.model.graph.output}
    while True:
        unused = [n for n in graph.nodes
                  if not any(out in used or out in outputs for out in n.output)]
        if not unused:
            break
        graph.replace_nodes(n for n in graph.nodes if n not in unused)
        used = {name for node in graph.nodes for name in node.input}
    graph.sync()
    return len(centring)


def convert_recognition(source, target):
    graph = Graph(source)
    # Imported at batch 2: OpenCV chooses the axis of the squeeze-excitation multiply from the
    # import-time shapes, and at batch 1 it would take the channel axis, which breaks batches.
    width = 640
    graph.fix_input([2, 3, 48, width])
    while fold_shape_subgraphs(graph):
        pass
    require(not any(n.op_type == "Shape" for n in graph.nodes), "Shape left after folding")
    require(split_attention_heads(graph) == 2, "expected two attention blocks")
    require(squeeze_to_reshape(graph) == 1, "expected one Squeeze after the attention split")
    free_reshape_targets(graph, width // 8)
    require(rewrite_layer_norms(graph) == 5, "expected five layer norms")
    folded, split, swishes, _ = simplify_for_speed(graph, split_5x5=True)
    require(folded > 0 and split > 0 and swishes > 0, "recognition model: nothing to simplify")
    for forbidden in ("Shape", "Squeeze", "ReduceMean", "Sub"):
        require(not any(n.op_type == forbidden for n in graph.nodes), f"{forbidden} left")
    graph.save(target)


def copy_atomically(source, target):
    handle, temporary = tempfile.mkstemp(dir=os.path.dirname(os.path.abspath(target)),
                                         suffix=".part")
    os.close(handle)
    try:
        shutil.copyfile(source, temporary)
        os.chmod(temporary, 0o644)
        os.replace(temporary, target)
    finally:
        if os.path.exists(temporary):
            os.unlink(temporary)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--package", required=True, help="the unpacked npm package folder")
    parser.add_argument("--out", required=True, help="the bundle's ocr-models folder")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    convert_detection(os.path.join(args.package, DET_SOURCE), os.path.join(args.out, DET_OUTPUT))
    convert_recognition(os.path.join(args.package, REC_SOURCE),
                        os.path.join(args.out, REC_OUTPUT))
    copy_atomically(os.path.join(args.package, KEYS_SOURCE), os.path.join(args.out, KEYS_OUTPUT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
