import type { FormItemRule, FormRules } from 'element-plus'

export interface RegisterForm {
  email: string
  account: string
  nickname: string
  password: string
  confirmPassword: string
}

function required(message: string): FormItemRule {
  return { required: true, message, trigger: 'blur' }
}

/** Form rules of the registration view; the confirmation is checked against the current password. */
export function registerRules(password: () => string): FormRules<RegisterForm> {
  return {
    email: [required('请输入邮箱'), { type: 'email', message: '请输入正确的邮箱格式', trigger: 'blur' }],
    account: [
      required('请输入账号'),
      { min: 3, max: 20, message: '账号长度在 3 到 20 个字符', trigger: 'blur' },
      { pattern: /^[A-Za-z0-9_]+$/, message: '账号只能包含字母、数字、下划线', trigger: 'blur' },
    ],
    nickname: [required('请输入昵称'), { min: 2, max: 20, message: '昵称长度在 2 到 20 个字符', trigger: 'blur' }],
    password: [required('请输入密码'), { min: 6, message: '密码长度不能少于6位', trigger: 'blur' }],
    confirmPassword: [
      required('请确认密码'),
      {
        trigger: 'blur',
        validator: (_rule, value: string, callback) => {
          if (!value) callback(new Error('请再次输入密码'))
          else if (value !== password()) callback(new Error('两次输入的密码不一致'))
          else callback()
        },
      },
    ],
  }
}
