# Imports a .glb with Blender's own glTF importer, headless, prints what came
# in (objects, meshes, the armature and its bones, the actions, images and
# materials), poses the scene mid-way through the first action and renders
# it with the Workbench engine, textured, from the front and a little to the
# left and above.
#
#   xvfb-run -a blender -b --python scripts/gltf-in-blender.py -- IN.glb OUT.png
#
# Debian's blender and python3-numpy; under Xvfb Mesa draws it.
import bpy, sys, math
import numpy
if not hasattr(numpy, "bool"):
    numpy.bool = bool  # the importer of this Blender predates its removal
path = sys.argv[sys.argv.index("--") + 1]
out = sys.argv[sys.argv.index("--") + 2]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=path)
objs = bpy.context.scene.objects
print("IMPORTED", len(objs), "objects:", sorted({o.type for o in objs}))
print("MESHES", [o.name for o in objs if o.type == 'MESH'][:10])
arms = [o for o in objs if o.type == 'ARMATURE']
print("ARMATURES", [(a.name, len(a.data.bones)) for a in arms])
print("ACTIONS", [(a.name, a.frame_range[:]) for a in bpy.data.actions][:10])
print("IMAGES", len(bpy.data.images), "MATERIALS", len(bpy.data.materials))
scene = bpy.context.scene
if bpy.data.actions:
    a = bpy.data.actions[0]
    scene.frame_set(int((a.frame_range[0] + a.frame_range[1]) / 2))
# camera framing all meshes
import mathutils
pts = [o.matrix_world @ mathutils.Vector(c) for o in objs if o.type == 'MESH' for c in o.bound_box]
lo = mathutils.Vector([min(p[i] for p in pts) for i in range(3)])
hi = mathutils.Vector([max(p[i] for p in pts) for i in range(3)])
centre = (lo + hi) / 2
radius = (hi - lo).length / 2
cam_data = bpy.data.cameras.new("cam")
cam = bpy.data.objects.new("cam", cam_data)
scene.collection.objects.link(cam)
direction = mathutils.Vector((2, -1, 1)).normalized()  # Blender: -Y is the glTF +Z front
cam.location = centre + direction * radius * 2.8
cam.rotation_euler = (centre - cam.location).to_track_quat('-Z', 'Y').to_euler()
cam_data.clip_end = radius * 20
scene.camera = cam
light = bpy.data.objects.new("sun", bpy.data.lights.new("sun", 'SUN'))
scene.collection.objects.link(light)
light.rotation_euler = (0.8, 0.2, 0.5)
scene.render.engine = 'BLENDER_WORKBENCH'
scene.display.shading.color_type = 'TEXTURE'
scene.render.resolution_x = 640
scene.render.resolution_y = 480
scene.render.filepath = out
bpy.ops.render.render(write_still=True)
print("RENDERED", out)
