#!/usr/bin/python3
"""Rewrites the PP-OCR detector and recogniser so that OpenCV's DNN module (4.6) loads them.

    rewrite_models.py DETECTOR.onnx RECOGNISER.onnx OUT_FOLDER WIDTH...

The detector keeps its graph; only its Clip bounds move from inputs to attributes. The
recogniser is written once for each fixed input width (1 x 3 x 48 x WIDTH, any batch):
the shapes it computes at run time become constants, and the operations OpenCV 4.6
cannot broadcast are expressed in ones it can. The arithmetic is unchanged.
"""
import os
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper, shape_inference


def constants_of(graph):
    values = {init.name: numpy_helper.to_array(init) for init in graph.initializer}
    for node in graph.node:
        if node.op_type == "Constant":
            values[node.output[0]] = numpy_helper.to_array(node.attribute[0].t)
    return values


def attributes_of(node):
    return {attribute.name: helper.get_attribute_value(attribute) for attribute in node.attribute}


def constant_node(name, value):
    return helper.make_node("Constant", [], [name], value=numpy_helper.from_array(np.asarray(value), name))


def clip_bounds_as_attributes(graph):
    values = constants_of(graph)
    for node in graph.node:
        if node.op_type != "Clip" or len(node.input) == 1:
            continue
        bounds = {}
        for name, index in (("min", 1), ("max", 2)):
            if len(node.input) > index and node.input[index]:
                bounds[name] = float(values[node.input[index]])
        del node.input[1:]
        node.attribute.extend(helper.make_attribute(name, value) for name, value in bounds.items())


def fix_input_size(model, batch, width):
    shape = model.graph.input[0].type.tensor_type.shape
    shape.dim[0].ClearField("dim_param")
    shape.dim[0].dim_value = batch
    shape.dim[3].ClearField("dim_param")
    shape.dim[3].dim_value = width


def fold_shapes(model):
    """Shape, and the Cast, Slice and Concat of what it gives, become constants. The batch
    stays free: its place in a reshape's target says 0, copy it. A shape known only once
    an earlier one is folded is folded in a later pass."""
    while fold_known_shapes(model):
        pass


def fold_known_shapes(model):
    shapes = shapes_of(model)
    graph = model.graph
    values = constants_of(graph)
    kept, folded_any = [], False
    for node in graph.node:
        folded = folded_value(node, values, shapes)
        if folded is None:
            kept.append(node)
            continue
        values[node.output[0]] = folded
        kept.append(constant_node(node.output[0], folded))
        folded_any = True
    del graph.node[:]
    graph.node.extend(kept)
    return folded_any


def folded_value(node, values, shapes):
    inputs = [values.get(name) for name in node.input]
    attributes = attributes_of(node)
    if node.op_type == "Shape":
        shape = shapes.get(node.input[0], [])
        if not shape or not all(dim > 0 for dim in shape):
            return None
        return np.array(shape, dtype=np.int64)
    if node.op_type not in ("Cast", "Slice", "Concat") or any(value is None for value in inputs):
        return None
    if node.op_type == "Cast":
        return inputs[0].astype(onnx.mapping.TENSOR_TYPE_TO_NP_TYPE[attributes["to"]])
    if node.op_type == "Slice":
        sliced = inputs[0]
        for axis, start, end in zip(attributes["axes"], attributes["starts"], attributes["ends"]):
            sliced = np.take(sliced, range(start, min(end, sliced.shape[axis])), axis=axis)
        return sliced
    return np.concatenate([value.reshape(-1) for value in inputs], axis=attributes["axis"])


def reshapes_keep_batch(model):
    """A reshape's target names every size but the batch's, which it works out (-1): OpenCV
    copies a size marked 0 from the wrong axis."""
    shapes = shapes_of(model)
    graph = model.graph
    targets = {}
    for node in graph.node:
        if node.op_type == "Reshape":
            shape = shapes[node.output[0]]
            assert shape and all(dim > 0 for dim in shape), node.output[0]
            targets[node.input[1]] = np.array(shape, dtype=np.int64)
    kept = [constant_node(node.output[0], targets[node.output[0]]) if node.output[0] in targets else node
            for node in graph.node]
    del graph.node[:]
    graph.node.extend(kept)


def shapes_of(model):
    """Every tensor's shape for a batch of one."""
    single = onnx.ModelProto()
    single.CopyFrom(model)
    del single.graph.value_info[:]
    inferred = shape_inference.infer_shapes(single)
    return {info.name: [d.dim_value for d in info.type.tensor_type.shape.dim]
            for info in list(inferred.graph.value_info) + list(inferred.graph.input)}


def broadcasts_on_channels(model):
    """Mul and Add of an [N, T, C] tensor by a constant of C values run on [N, C, T], with
    the constant as [C, 1]; a mean over the channels is a product with a column of 1/C."""
    shapes = shapes_of(model)
    graph = model.graph
    values = constants_of(graph)
    rewritten = []
    for node in graph.node:
        if node.op_type in ("Mul", "Add") and len(node.input) == 2:
            tensor, constant = node.input
            if tensor in values:
                tensor, constant = constant, tensor
            value = values.get(constant)
            if value is not None and value.ndim == 1 and value.size > 1 and len(shapes.get(tensor, [])) == 3:
                turned, column, result = tensor + "/as_channels_first", constant + "/column", node.output[0] + "/channels_first"
                rewritten += [
                    helper.make_node("Transpose", [tensor], [turned], perm=[0, 2, 1]),
                    constant_node(column, value.reshape(-1, 1)),
                    helper.make_node(node.op_type, [turned, column], [result]),
                    helper.make_node("Transpose", [result], node.output, perm=[0, 2, 1]),
                ]
                continue
        if node.op_type == "ReduceMean" and attributes_of(node).get("axes") == [-1]:
            channels = shapes[node.input[0]][-1]
            column = node.output[0] + "/mean_column"
            rewritten += [
                constant_node(column, np.full((channels, 1), 1.0 / channels, dtype=np.float32)),
                helper.make_node("MatMul", [node.input[0], column], node.output),
            ]
            continue
        rewritten.append(node)
    del graph.node[:]
    graph.node.extend(rewritten)


def clear_inferred(model):
    del model.graph.value_info[:]


def main(arguments):
    if len(arguments) < 4:
        sys.exit(__doc__)
    detector_path, recogniser_path, out_folder, widths = arguments[0], arguments[1], arguments[2], arguments[3:]
    os.makedirs(out_folder, exist_ok=True)

    detector = onnx.load(detector_path)
    clip_bounds_as_attributes(detector.graph)
    onnx.save(detector, os.path.join(out_folder, "detector.onnx"))

    for width in map(int, widths):
        recogniser = onnx.load(recogniser_path)
        clip_bounds_as_attributes(recogniser.graph)
        fix_input_size(recogniser, 1, width)
        fold_shapes(recogniser)
        clear_inferred(recogniser)
        reshapes_keep_batch(recogniser)
        clear_inferred(recogniser)
        broadcasts_on_channels(recogniser)
        clear_inferred(recogniser)
        onnx.save(recogniser, os.path.join(out_folder, "recogniser-%d.onnx" % width))


if __name__ == "__main__":
    main(sys.argv[1:])
