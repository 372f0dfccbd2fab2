-- The five light scenes that ship with the app. Built into scenes.db at build time and opened
-- read-only by SceneManager. Row order is the scene list's order; "scenename" is both the
-- carousel key and the detail picture's resource name. Colours are "R-G-B", 0-255 each.
PRAGMA encoding = 'UTF-8';
PRAGMA user_version = 2;

CREATE TABLE sceneRGB (
  scenename    TEXT NOT NULL UNIQUE CHECK (scenename GLOB 'scene[1-5]'),
  cnname       TEXT NOT NULL UNIQUE CHECK (length(trim(cnname)) > 0),
  tipRGB       TEXT NOT NULL,
  lightRGB     TEXT NOT NULL,
  introduceRGB TEXT NOT NULL,
  introduceStr TEXT NOT NULL CHECK (length(trim(introduceStr)) > 0)
);

BEGIN;
-- Each scene is named after its picture (see the artwork's scenes) and describes the light its
-- mode gives: scene n sends light mode n. "lightRGB" colours the name on the carousel, the tip
-- stays white; "introduceRGB" colours the name on the detail page.
INSERT INTO sceneRGB (scenename, cnname, tipRGB, lightRGB, introduceRGB, introduceStr) VALUES
  ('scene1', '晨曦草甸', '255-255-255', '255-236-200', '255-206-160',
   '清晨的阳光越过草甸上的薄雾，蓝天下透着一层淡淡的蜜桃色。光线清新柔和、明亮而不刺眼，让肤色干净通透、气色自然，适合日常自拍、视频通话与素颜记录。'),
  ('scene2', '大漠落日', '255-255-255', '255-196-124', '255-160-96',
   '沙丘尽头的夕阳把天空染成橙色与梅紫。低色温的金色暖光从侧前方铺开，给面部镀上一层暖调轮廓，适合氛围人像、穿搭与傍晚感的生活记录。'),
  ('scene3', '月下湖光', '255-255-255', '200-214-255', '150-178-255',
   '深蓝的夜色里，月光洒在静静的湖面上。偏冷的清透光线干净利落，让皮肤显得白皙、五官立体，适合夜间自拍、清冷风格人像与小物件拍摄。'),
  ('scene4', '雾林清幽', '255-255-255', '190-240-210', '140-220-170',
   '晨雾在层层绿林间缓缓流动。均匀散射的中性柔光没有硬朗的阴影，能柔化细纹与瑕疵、还原真实肤色，适合上妆、试色与证件照。'),
  ('scene5', '霓虹之城', '255-255-255', '80-240-255', '255-110-210',
   '夜幕下的城市亮起品红与青蓝的霓虹。带有彩色调的灯光让画面更有个性与节奏感，适合派对自拍、夜间直播与潮流风格的创意拍摄。');
COMMIT;
